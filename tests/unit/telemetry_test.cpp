/*
 * Tests the telemetry event body, the HTTP request built to send it, the session id format and the
 * OS description string. The backend address comes from an environment variable that the request
 * test sets and clears around its checks.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "cloud/backend_url.hpp"
#include "crash_reporter/os_info.hpp"
#include "telemetry/telemetry.hpp"

using telemetry::TelemetryContext;

// Keys follow declaration order, an absent details field is written as JSON null, and quotes
// inside details are escaped.
TEST(Telemetry, EventBodyKeepsDeclarationOrderAndNullDetails) {
  telemetry::TelemetryEvent e{"s-1", "0.6.6", "linux x86_64 ()", "app_launch", "completed", std::nullopt};
  EXPECT_EQ(e.to_json_text(),
            R"j({"session_id":"s-1","app_version":"0.6.6","os_info":"linux x86_64 ()","step":"app_launch","status":"completed","details":null})j");
  e.details = "k=\"v\"";
  EXPECT_EQ(e.to_json_text().substr(e.to_json_text().find("\"details\"")), R"("details":"k=\"v\""})");
}

TEST(Telemetry, IdentifyingHeadersInOrderEachOnlyWhenPresent) {
  ::setenv(cloud::kBackendUrlVar, "http://127.0.0.1:9/api/", 1);
  // Each identifying header appears only when its context field is set, and an empty token still
  // counts as set. The ephemeral header needs both the flag and an install id.
  const auto event = telemetry::make_event("s", "step", "completed", std::nullopt);
  using H = net::Headers;
  struct Case {
    TelemetryContext ctx;
    H headers;
  } cases[] = {
      {{"m", "t", "i", true},
       {{"Content-Type", "application/json"}, {"X-Machine-Id", "m"}, {"X-User-Token", "t"}, {"X-Install-Id", "i"},
        {"X-Install-Id-Ephemeral", "1"}}},
      {{"m", std::nullopt, "i", false}, {{"Content-Type", "application/json"}, {"X-Machine-Id", "m"}, {"X-Install-Id", "i"}}},
      {{std::nullopt, "", std::nullopt, true}, {{"Content-Type", "application/json"}, {"X-User-Token", ""}}},
      {{}, {{"Content-Type", "application/json"}}},
  };
  for (const auto& c : cases) {
    const auto req = telemetry::build_request(event, c.ctx);
    EXPECT_EQ(req.headers, c.headers);
    EXPECT_EQ(req.method, "POST");
    // The base ends in a slash, and "telemetry" is appended without doubling it.
    EXPECT_EQ(req.url, "http://127.0.0.1:9/api/telemetry");
    EXPECT_EQ(req.total_timeout, std::chrono::milliseconds(5000));
    EXPECT_EQ(req.body, event.to_json_text());
  }
  ::unsetenv(cloud::kBackendUrlVar);
}

TEST(Telemetry, SessionIdIsNanosecondsAndPidInLowerHex) {
  const auto id = telemetry::new_session_id();
  std::smatch m;
  // Two lowercase hex numbers without leading zeros joined by "-": nanoseconds since the epoch,
  // then the process id.
  ASSERT_TRUE(std::regex_match(id, m, std::regex("([1-9a-f][0-9a-f]*)-([1-9a-f][0-9a-f]*)"))) << id;
  EXPECT_EQ(std::stoul(m[2].str(), nullptr, 16), static_cast<unsigned long>(::getpid()));
  const auto ns = std::stoull(m[1].str(), nullptr, 16);
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  EXPECT_LE(ns, static_cast<unsigned long long>(now.count()));
  // The timestamp must be no later than now and less than 60 s old.
  EXPECT_GT(ns, static_cast<unsigned long long>(now.count()) - 60'000'000'000ull);
}

TEST(Telemetry, OsInfoNamesPlatformArchAndTheOsVariable) {
  ::setenv("OS", "Test_NT", 1);
  EXPECT_EQ(crash_reporter::os_info(), std::string(crash_reporter::kOsName) + " x86_64 (Test_NT)");
  ::setenv("OS", "\xff", 1);
  EXPECT_EQ(crash_reporter::os_info(), std::string(crash_reporter::kOsName) + " x86_64 ()");
  ::unsetenv("OS");
  EXPECT_EQ(crash_reporter::os_info(), "linux x86_64 ()");
}
