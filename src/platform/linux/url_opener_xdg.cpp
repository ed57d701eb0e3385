/*
 * Opens a URL by spawning xdg-open with it as the only argument and reaping the child on a
 * detached thread.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "platform/url_opener.hpp"

extern char** environ;

namespace platform {

namespace {

class XdgUrlOpener : public UrlOpener {
public:
  Result<void> open(const std::string& url) override {
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    // posix_spawnp returns its error number rather than setting errno, so rc becomes the error
    // code.
    if (rc != 0) return fail(AppError::io(std::error_code(rc, std::generic_category())));
    // Reap the child without holding the caller.
    std::thread([pid] {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }).detach();
    return {};
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_system_url_opener() { return std::make_unique<XdgUrlOpener>(); }

}  // namespace platform
