/*
 * Starts external programs with posix_spawnp, reaps them on detached threads, keeps one
 * replaceable process-wide opener behind a mutex, and picks a sound-settings command for the
 * current desktop. Candidates are ordered by desktop name and the first whose program is found on
 * PATH wins. url_opener creates the default opener on first use; set_url_opener swaps it.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/url_opener.hpp"

extern char** environ;

namespace platform {

namespace {

class SpawnOpener : public UrlOpener {
public:
  // posix_spawnp searches PATH for argv[0] and passes this process's environment; the c_str
  // pointers stay valid because argv outlives the call.
  std::expected<void, std::string> open(const std::vector<std::string>& argv) override {
    if (argv.empty()) return std::unexpected(std::string("nothing to open"));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    // For example rc = ENOENT gives "No such file or directory (os error 2)".
    if (rc != 0) return std::unexpected(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
    // The program outlives the request; reap it whenever it ends.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return {};
  }
};

std::mutex& opener_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<UrlOpener>& opener_slot() {
  static std::shared_ptr<UrlOpener> o;
  return o;
}

// Tries each colon-separated PATH directory, skipping empty ones: "/usr/bin::/bin" checks
// /usr/bin/prog then /bin/prog. No PATH means not found.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// Uppercases the desktop string before searching, so word must be given in upper case;
// "ubuntu:GNOME" matches "GNOME".
bool contains_word(std::string_view desktop, std::string_view word) {
  std::string upper(desktop);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(word) != std::string::npos;
}

}  // namespace

std::shared_ptr<UrlOpener> make_system_url_opener() { return std::make_shared<SpawnOpener>(); }

// Creates the default opener on first use under the mutex; after set_url_opener(nullptr) the next
// call creates a fresh one.
std::shared_ptr<UrlOpener> url_opener() {
  std::lock_guard lock(opener_mutex());
  if (!opener_slot()) opener_slot() = make_system_url_opener();
  return opener_slot();
}

void set_url_opener(std::shared_ptr<UrlOpener> o) {
  std::lock_guard lock(opener_mutex());
  opener_slot() = std::move(o);
}

// Puts the desktop's own settings tool first, then pavucontrol, then the other; an unknown desktop
// starts with pavucontrol.
std::vector<std::vector<std::string>> sound_settings_candidates(std::string_view desktop) {
  const std::vector<std::string> gnome = {"gnome-control-center", "sound"};
  const std::vector<std::string> kde = {"systemsettings", "kcm_pulseaudio"};
  const std::vector<std::string> pavucontrol = {"pavucontrol", "--tab=4"};  // the input devices tab
  if (contains_word(desktop, "KDE")) return {kde, pavucontrol, gnome};
  if (contains_word(desktop, "GNOME") || contains_word(desktop, "UNITY") || contains_word(desktop, "BUDGIE"))
    return {gnome, pavucontrol, kde};
  return {pavucontrol, gnome, kde};
}

// Returns the first candidate whose program is executable in a PATH directory, or nullopt when
// none is.
std::optional<std::vector<std::string>> sound_settings_command() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  for (auto& argv : sound_settings_candidates(desktop ? desktop : ""))
    if (on_path(argv.front())) return argv;
  return std::nullopt;
}

}  // namespace platform
