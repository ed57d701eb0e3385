// The real executable, twice: a second launch hands its claim link to the running instance and
// ends with 0; the running one asks for consent (answered through the dialog), sends exactly one
// claim to the backend stand-in and shows its hidden main window. Then the same through
// xdg-open and the installed desktop entry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/local_server.hpp"
#include "support/services.hpp"
#include "support/test_app.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Env {
public:
  explicit Env(const fs::path& root, const std::string& backend) {
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      bool drop = false;
      for (const char* name : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "SAYLOOM_LOG=",
                               "SAYLOOM_LOG_STYLE=", "SAYLOOM_BACKEND_URL=", "XDG_CURRENT_DESKTOP=",
                               "DESKTOP_SESSION=", "BROWSER="})
        drop = drop || kv.starts_with(name);
      if (!drop) vars_.push_back(kv);
    }
    fs::create_directories(root / "runtime");
    ::chmod((root / "runtime").c_str(), 0700);
    vars_.push_back("XDG_DATA_HOME=" + (root / "local").string());
    vars_.push_back("XDG_CONFIG_HOME=" + (root / "roaming").string());
    vars_.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
    vars_.push_back("SAYLOOM_LOG_STYLE=never");
    vars_.push_back("SAYLOOM_BACKEND_URL=" + backend);
  }
  char** envp() {
    ptrs_.clear();
    for (auto& s : vars_) ptrs_.push_back(s.data());
    ptrs_.push_back(nullptr);
    return ptrs_.data();
  }

private:
  std::vector<std::string> vars_;
  std::vector<char*> ptrs_;
};

pid_t spawn(const std::vector<std::string>& args, Env& env, const fs::path& out) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.envp()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or -1 when it did not end in time (it is killed then).
int wait_exit(pid_t pid, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string>& args, Env& env, const fs::path& out, std::chrono::seconds timeout = 60s) {
  const pid_t pid = spawn(args, env, out);
  return pid < 0 ? -1 : wait_exit(pid, timeout);
}

bool wait_for(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::vector<std::string> claim_bodies(const testing_support::LocalServer& srv) {
  std::vector<std::string> bodies;
  for (const auto& r : srv.requests())
    if (r.method == "POST" && r.path == "/api/claim") bodies.push_back(r.body);
  return bodies;
}
std::size_t claims(const testing_support::LocalServer& srv) { return claim_bodies(srv).size(); }

}  // namespace

TEST(SecondLaunch, ClaimLinkReachesTheRunningInstanceOnceByArgumentAndByXdgOpen) {
  SAYLOOM_REQUIRE_SERVICE(std::getenv("DISPLAY"), "X server");
  testing_support::TempDir tmp;
  testing_support::LocalServer srv;
  srv.server().Post("/api/claim", [](const httplib::Request&, httplib::Response& res) {
    res.status = 400;
    res.set_content(R"({"error":"this stand-in links nothing"})", "application/json");
  });
  srv.server().Post("/api/telemetry", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  srv.start();
  Env env(tmp.path(), srv.base_url());
  const std::string exe = std::string(SAYLOOM_BUILD_DIR) + "/sayloom";
  const fs::path first_log = tmp.path() / "first.log", other_log = tmp.path() / "other.log";

  const pid_t first = spawn({exe, "--silent"}, env, first_log);
  ASSERT_GT(first, 0);
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGTERM);
      wait_exit(pid, 20s);
    }
  } stop{first};
  ASSERT_TRUE(wait_for([&] { return read_file(first_log).find("Set-up complete") != std::string::npos; }, 90s))
      << read_file(first_log);
  // Hidden by --silent.
  EXPECT_NE(run({"xdotool", "search", "--onlyvisible", "--name", "^Sayloom$"}, env, other_log), 0);

  // The consent question of the running instance, answered with its "_OK" button (Alt+O); pressed
  // again while the dialog is still up, since a key can arrive before the dialog takes it.
  auto dialog_up = [&] {
    return run({"xdotool", "search", "--onlyvisible", "--name", "^Link this device"}, env, other_log) == 0;
  };
  auto answer_consent = [&] {
    if (!wait_for(dialog_up, 30s)) return false;
    return wait_for(
        [&] {
          // Two calls: a key in the same chain as the search goes to that window as a synthetic
          // event, which GTK ignores; on its own it is typed into the focused window.
          run({"xdotool", "search", "--onlyvisible", "--name", "^Link this device", "windowactivate", "--sync", "%1"},
              env, other_log);
          run({"xdotool", "key", "--clearmodifiers", "alt+o"}, env, other_log);
          return wait_for([&] { return !dialog_up(); }, 2s);
        },
        30s);
  };

  EXPECT_EQ(run({exe, "sayloom://claim?token=tok-second-launch"}, env, other_log, 30s), 0)
      << "the second process hands over and ends with 0\n" << read_file(other_log);
  EXPECT_TRUE(answer_consent()) << read_file(other_log);
  EXPECT_TRUE(wait_for([&] { return claims(srv) >= 1; }, 20s)) << read_file(first_log);
  EXPECT_EQ(run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Sayloom$"}, env, other_log, 20s), 0)
      << "the main window is shown";
  EXPECT_NE(read_file(first_log).find("[SingleInstance] Second instance launched with 1 arg(s)"), std::string::npos);

  // The desktop entry hands the link to a launch of this build, which forwards it.
  const std::string root = SAYLOOM_SOURCE_DIR;
  ASSERT_EQ(run({std::string(SAYLOOM_BUILD_DIR) + "/tools/make_icons", (tmp.path() / "icons").string()}, env, other_log), 0);
  ASSERT_EQ(run({"bash", root + "/scripts/lib/install-desktop-entry.sh", exe, (tmp.path() / "icons").string()}, env,
                other_log),
            0)
      << read_file(other_log);
  const std::string entry = read_file(tmp.path() / "local/applications/com.sayloom.app.desktop");
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/sayloom;"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=com.sayloom.app"), std::string::npos) << entry;
  EXPECT_TRUE(fs::exists(tmp.path() / "local/icons/hicolor/128x128/apps/com.sayloom.app.png"));
  // The entry names the class of the running application's windows, so task bars match them to it.
  const auto wm_class_at = entry.find("\nStartupWMClass=");
  ASSERT_NE(wm_class_at, std::string::npos) << entry;
  const auto value_at = wm_class_at + std::string_view("\nStartupWMClass=").size();
  const std::string wm_class = entry.substr(value_at, entry.find('\n', value_at) - value_at);
  EXPECT_EQ(wm_class, "Sayloom");
  const std::string main_window_class =
      "xprop -id \"$(xdotool search --onlyvisible --name '^Sayloom$' | head -n 1)\" WM_CLASS | grep -qF '\", \"" +
      wm_class + "\"'";
  EXPECT_EQ(run({"sh", "-c", main_window_class}, env, other_log), 0) << "the main window's class is the entry's StartupWMClass";
  // Alt+F4 through the window manager closes the main window, which only hides it.
  EXPECT_EQ(run({"xdotool", "search", "--onlyvisible", "--name", "^Sayloom$", "windowactivate", "--sync", "%1"}, env,
                other_log),
            0);
  EXPECT_EQ(run({"xdotool", "key", "--clearmodifiers", "alt+F4"}, env, other_log), 0);
  EXPECT_TRUE(wait_for([&] { return run({"xdotool", "search", "--onlyvisible", "--name", "^Sayloom$"}, env, other_log) != 0; },
                       10s))
      << "closing hides the main window";
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "and the application goes on";
  EXPECT_EQ(run({"xdg-open", "sayloom://claim?token=tok-xdg-open"}, env, other_log, 30s), 0) << read_file(other_log);
  EXPECT_TRUE(answer_consent()) << read_file(other_log);
  EXPECT_TRUE(wait_for([&] { return claims(srv) >= 2; }, 20s)) << read_file(first_log);
  EXPECT_EQ(run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Sayloom$"}, env, other_log, 20s), 0);

  std::this_thread::sleep_for(500ms);  // a doubled claim would come right behind the first
  EXPECT_EQ(claims(srv), 2u) << "each link is claimed exactly once";
  // Telemetry posts reach the same stand-in, so look at the claims alone.
  const auto bodies = claim_bodies(srv);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(bodies[0].find("tok-second-launch"), std::string::npos) << bodies[0];
  EXPECT_NE(bodies[1].find("tok-xdg-open"), std::string::npos) << bodies[1];
  EXPECT_NE(read_file(first_log).find("Claim failed: "), std::string::npos) << read_file(first_log);
}
