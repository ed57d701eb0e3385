#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/services.hpp"
#include "support/test_app.hpp"

extern char** environ;

namespace {
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// The real executable: it starts, logs its start-up lines under its own targets with the default
// filter, and a Ctrl+C stops it with status 0.
TEST(Startup, StartsLogsUnderItsTargetsAndStopsOnSigint) {
  SAYLOOM_REQUIRE_SERVICE(std::getenv("DISPLAY"), "X server");
  testing_support::TempDir tmp;
  const auto log_path = tmp.path() / "stderr.log";

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    for (const char* drop : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "SAYLOOM_LOG=", "SAYLOOM_LOG_STYLE=", "SAYLOOM_BACKEND_URL="})
      if (kv.starts_with(drop)) goto skip;
    env.push_back(kv);
  skip:;
  }
  env.push_back("XDG_DATA_HOME=" + (tmp.path() / "local").string());
  env.push_back("XDG_CONFIG_HOME=" + (tmp.path() / "roaming").string());
  env.push_back("SAYLOOM_LOG_STYLE=never");
  env.push_back("SAYLOOM_BACKEND_URL=http://127.0.0.1:1");  // loopback only; nothing listens there
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  const std::string exe = std::string(SAYLOOM_BUILD_DIR) + "/sayloom";
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0) << exe;
  posix_spawn_file_actions_destroy(&actions);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (read_file(log_path).find("Set-up complete") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string started = read_file(log_path);

  ::kill(pid, SIGINT);
  int status = -1;
  const auto stop_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > stop_deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "still running after SIGINT\n" << read_file(log_path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(started.find("Set-up complete"), std::string::npos) << started;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << read_file(log_path);

  for (const char* line : {" info  sayloom_lib: Setting up Sayloom ",
                           " info  sayloom_lib::settings: [Settings] No settings file found, using defaults",
                           // Debug lines of the application's own targets pass the default filter.
                           " debug sayloom_lib::telemetry: [Telemetry] Failed to send (offline?): ",
                           " info  sayloom_lib::shell: Received a stop signal, shutting down"})
    EXPECT_NE(read_file(log_path).find(line), std::string::npos) << line << "\n" << read_file(log_path);
}

// libonig, linked into the executable, defines the POSIX regex names too. Every library of the
// process must still reach the C library's regcomp/regexec. With every reference bound at load
// (LD_BIND_NOW) the loader reports each binding; no display makes the program stop right after.
TEST(Startup, PosixRegexNamesBindToTheCLibraryNotToOniguruma) {
  const std::string exe = std::string(SAYLOOM_BUILD_DIR) + "/sayloom";
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY LD_BIND_NOW=1 LD_DEBUG=bindings '" + exe +
                              "' 2>&1 >/dev/null | grep -E \"normal symbol .reg(comp|exec|free|error)'\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string bindings;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) bindings.append(buf, n);
  ::pclose(pipe);

  // libpulsecommon calls regcomp and regexec, so the loader must have bound them somewhere.
  EXPECT_NE(bindings.find("`regcomp'"), std::string::npos) << "no binding seen at all:\n" << bindings;
  EXPECT_NE(bindings.find("`regexec'"), std::string::npos) << bindings;
  std::istringstream lines(bindings);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("libonig"), std::string::npos) << line;
    EXPECT_NE(line.find("libc.so"), std::string::npos) << line;
  }
}
