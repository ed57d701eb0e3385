// The system URL opener hands the address to xdg-open as one argument, with no shell between.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/url_opener.hpp"
#include "support/test_app.hpp"

namespace {
namespace fs = std::filesystem;

struct PathScope {
  std::string old;
  explicit PathScope(const fs::path& dir) {
    old = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + old).c_str(), 1);
  }
  ~PathScope() { ::setenv("PATH", old.c_str(), 1); }
};

// An xdg-open stand-in that writes its argument count and each argument on a line, then exits
// with the status in EXIT_WITH.
void write_fake_opener(const fs::path& dir, const fs::path& record, int status) {
  const auto script = dir / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" > '" << record.string()
                        << "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\nexit "
                        << status << "\n";
  fs::permissions(script, fs::perms::owner_all);
}

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(UrlOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
  testing_support::TempDir dir;
  const auto record = dir.path() / "args.txt";
  const auto pwned = dir.path() / "pwned";
  write_fake_opener(dir.path(), record, 0);
  PathScope path(dir.path());
  const std::string url = "https://x.test/auth?nonce=a b;touch " + pwned.string() + "&$(touch " + pwned.string() + ")";
  auto opener = platform::make_system_url_opener();
  ASSERT_TRUE(opener->open(url));
  EXPECT_EQ(read(record), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(pwned));
}

TEST(UrlOpener, ReportsFailures) {
  testing_support::TempDir dir;
  write_fake_opener(dir.path(), dir.path() / "args.txt", 3);
  PathScope path(dir.path());
  auto opener = platform::make_system_url_opener();
  EXPECT_EQ(opener->open("https://x.test").error(), "xdg-open exited with status 3");
  fs::remove(dir.path() / "args.txt");
  EXPECT_FALSE(opener->open("--help"));  // would be read as an option
  EXPECT_FALSE(fs::exists(dir.path() / "args.txt"));
  ::setenv("PATH", dir.path().c_str(), 1);
  fs::remove(dir.path() / "xdg-open");
  EXPECT_TRUE(opener->open("https://x.test").error().starts_with("could not start xdg-open"));
}
