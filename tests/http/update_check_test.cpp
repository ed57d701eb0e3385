/*
 * Tests settings::debug_update_check_at, which requests the update feed for a base URL and version
 * and reports one fact per line: the version and the URL, then either the status, the headers and
 * the body's first 1000 characters, or a single failure line. lines_of splits that report so each
 * line can be checked.
 */
#include <gtest/gtest.h>

#include "settings_actions/diagnostics.hpp"
#include "support/local_server.hpp"

namespace {

using testing_support::LocalServer;

// Keeps the piece after the last '\n', so "a\nb" gives {"a", "b"} and "a\n" gives {"a", ""}; a
// trailing line feed would show up as an empty last element.
std::vector<std::string> lines_of(const std::string& report) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto nl = report.find('\n', start);
    out.push_back(report.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

TEST(UpdateCheck, ReportsStatusHeadersAndTheStartOfTheBody) {
  LocalServer srv;
  // The 1000th character is the two-byte é, so a cut by bytes would split it, while a cut by
  // characters keeps it whole and drops every 'b'.
  const std::string body = std::string(999, 'a') + "é" + std::string(500, 'b');
  srv.server().Get("/api/updates/linux-x86_64/0.6.9", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Plain", "one\ttwo");
    res.set_header("X-Latin", "caf\xc3\xa9");
    res.set_content(body, "application/json");
  });
  srv.start();
  const std::string report = settings::debug_update_check_at(srv.base_url(), "0.6.9");
  const auto lines = lines_of(report);
  ASSERT_GE(lines.size(), 5u) << report;
  EXPECT_EQ(lines[0], "App version (from package_info): 0.6.9");
  EXPECT_EQ(lines[1], "Request URL: " + srv.base_url() + "/api/updates/linux-x86_64/0.6.9");
  EXPECT_EQ(lines[2], "HTTP status: 200 OK");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Header: x-plain: one\ttwo"), lines.end()) << report;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Header: x-latin: ?"), lines.end()) << report;
  EXPECT_EQ(lines.back(), "Body (first 1000 chars): " + std::string(999, 'a') + "é") << "cut after the 1000th character";
  EXPECT_EQ(report.back(), "é"[1]) << "no line feed after the last line";
  ASSERT_TRUE(srv.wait_for_requests(1, std::chrono::milliseconds(2000)));
  EXPECT_EQ(srv.requests()[0].header("User-Agent"), "Sayloom-Updater");
}

TEST(UpdateCheck, ANonSuccessStatusIsReportedLikeAnyOther) {
  LocalServer srv;
  srv.server().Get(R"(/api/updates/.*)", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  srv.start();
  const auto lines = lines_of(settings::debug_update_check_at(srv.base_url(), "1.2.3"));
  EXPECT_EQ(lines[2], "HTTP status: 404 Not Found");
  EXPECT_EQ(lines.back(), "Body (first 1000 chars): ");
}

// The server is destroyed before the request, so nothing answers on its port and the report has to
// end with a failure line right after the URL.
TEST(UpdateCheck, NoServerGivesExactlyThreeLines) {
  std::string base;
  {
    LocalServer srv;
    srv.start();
    base = srv.base_url();
  }
  const auto lines = lines_of(settings::debug_update_check_at(base, "0.6.9"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].rfind("HTTP request FAILED: ", 0), 0u) << lines[2];
}

TEST(UpdateCheck, ShortBodiesAreReportedWhole) {
  EXPECT_EQ(settings::first_chars("short", 1000), "short");
  // Counts characters, not bytes: "ab€d" cut at 3 keeps the three-byte €, which makes five bytes
  // in all.
  EXPECT_EQ(settings::first_chars("ab€d", 3), "ab€");
  EXPECT_EQ(settings::first_chars(std::string(1000, 'x'), 1000), std::string(1000, 'x'));
}

}  // namespace
