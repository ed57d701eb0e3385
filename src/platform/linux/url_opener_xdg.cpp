// Opens addresses with xdg-open, started directly with an argument vector (no shell), so no
// character of the address can be read as a command.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/url_opener.hpp"

extern char** environ;

namespace platform {

namespace {

class XdgUrlOpener : public UrlOpener {
public:
  explicit XdgUrlOpener(std::string program) : program_(std::move(program)) {}

  std::expected<void, std::string> open(const std::string& url) override {
    if (url.empty()) return std::unexpected(std::string("empty address"));
    // A leading "-" would be read as an option of the opener.
    if (url.front() == '-') return std::unexpected("refusing to open an address beginning with '-': " + url);
    std::vector<char*> argv{program_.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return std::unexpected("could not start " + program_ + ": " + std::strerror(rc));
    // The opener usually hands over to the browser and ends at once; wait briefly for its verdict,
    // and leave a slow one to finish on its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
        if (WIFEXITED(status)) return std::unexpected(program_ + " exited with status " + std::to_string(WEXITSTATUS(status)));
        return std::unexpected(program_ + " ended abnormally");
      }
      if (done < 0) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::thread([pid] {
      int st = 0;
      waitpid(pid, &st, 0);
    }).detach();
    return {};
  }

private:
  std::string program_;
};

}  // namespace

std::shared_ptr<UrlOpener> make_system_url_opener() { return std::make_shared<XdgUrlOpener>("xdg-open"); }

}  // namespace platform
