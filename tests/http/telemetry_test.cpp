/*
 * Sends events through telemetry::send_event and the log_onboarding_step command to a local
 * backend, then inspects what arrives. It checks the JSON body and the context headers taken from
 * app state, and that those headers are absent when the state is empty. It also checks silence and
 * no retry on an error status, a single debug line when the backend is unreachable, and that the
 * user token never reaches the logs. Sending is asynchronous, so tests wait on the recorded
 * requests and shut the runtime down before reading logs.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/backend_url.hpp"
#include "support/command_call.hpp"
#include "support/local_server.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "telemetry/telemetry.hpp"

using namespace std::chrono_literals;
using testing_support::LocalServer;
using testing_support::LogCapture;
using testing_support::TestApp;

namespace {
// Answers every telemetry POST with the given status and points the backend variable at the server
// for the object's lifetime.
struct Backend {
  LocalServer srv;
  explicit Backend(int status = 201) {
    srv.server().Post("/api/telemetry", [status](const httplib::Request&, httplib::Response& res) { res.status = status; });
    srv.start();
    // A trailing "/api/" on the override still posts to <base>/api/telemetry.
    ::setenv(cloud::kBackendUrlVar, (srv.base_url() + "/api/").c_str(), 1);
  }
  ~Backend() { ::unsetenv(cloud::kBackendUrlVar); }
};
// Log target of the telemetry code; lines are filtered by it.
const char* kTarget = "sayloom_lib::telemetry";
}  // namespace

TEST(TelemetryDelivery, PostsTheEventWithTheContextHeaders) {
  Backend backend;
  TestApp app;
  LogCapture log;
  ::setenv("OS", "TestOS", 1);
  app.state().machine_id.set(std::string(64, 'a'));
  app.state().user_token.set("secret-token");
  app.state().install_id.set("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  // Ephemeral is sent as the header value "1".
  app.state().install_id_ephemeral = true;

  // The details contain quotes, which must arrive JSON-escaped.
  telemetry::send_event(app.handle(), "17f-2a", "app_launch", "completed", "version=0.6.9, \"quoted\"");
  ASSERT_TRUE(backend.srv.wait_for_requests(1, 10s));
  const auto got = backend.srv.requests().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, "/api/telemetry");
  EXPECT_EQ(got.header("Content-Type"), "application/json");
  EXPECT_EQ(got.header("X-Machine-Id"), std::string(64, 'a'));
  EXPECT_EQ(got.header("X-User-Token"), "secret-token");
  EXPECT_EQ(got.header("X-Install-Id"), "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  EXPECT_EQ(got.header("X-Install-Id-Ephemeral"), "1");
  // app_version is the app's own, unaffected by the version in details, and os_info ends with the
  // OS variable in parentheses.
  EXPECT_EQ(got.body,
            R"j({"session_id":"17f-2a","app_version":"0.6.6","os_info":"linux x86_64 (TestOS)","step":"app_launch",)j"
            R"("status":"completed","details":"version=0.6.9, \"quoted\""})");
  ::unsetenv("OS");
  // Shutting down waits for pending work, so every log line is captured before the check.
  app.rt().shutdown();
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("secret-token"), std::string::npos) << l.text;
}

TEST(TelemetryDelivery, WithoutContextValuesNoIdentifyingHeaderIsSent) {
  Backend backend;
  TestApp app;
  app.state().install_id_ephemeral = true;  // without an installation identifier: no header at all
  telemetry::send_event(app.handle(), "s", "pipeline", "failed");
  ASSERT_TRUE(backend.srv.wait_for_requests(1, 10s));
  const auto got = backend.srv.requests().at(0);
  for (const char* h : {"X-Machine-Id", "X-User-Token", "X-Install-Id", "X-Install-Id-Ephemeral"})
    EXPECT_EQ(got.header(h), "") << h;
  // Omitted details are sent as JSON null, not as an absent key.
  EXPECT_EQ(nlohmann::json::parse(got.body).at("details"), nullptr);
}

TEST(TelemetryDelivery, ErrorStatusIsSilentAndNeverRetried) {
  // Every POST gets 500; two events must give exactly two requests.
  Backend backend(500);
  TestApp app;
  LogCapture log;
  telemetry::send_event(app.handle(), "s", "a", "completed");
  telemetry::send_event(app.handle(), "s", "b", "completed");
  ASSERT_TRUE(backend.srv.wait_for_requests(2, 10s));
  app.rt().shutdown();
  EXPECT_EQ(backend.srv.requests().size(), 2u);
  // An error status logs nothing under the telemetry target.
  for (const auto& l : log.lines()) EXPECT_NE(l.target, kTarget) << l.text;
}

TEST(TelemetryDelivery, UnreachableBackendIsOneDebugLine) {
  TestApp app;
  LogCapture log;
  // A port that was just free: the connection is refused.
  int port = 0;
  {
    LocalServer probe;
    probe.start();
    // The port is read while probe runs; leaving the scope stops it, so connections there are
    // refused.
    port = probe.port();
  }
  ::setenv(cloud::kBackendUrlVar, ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
  app.state().user_token.set("secret-token");
  telemetry::send_event(app.handle(), "s", "a", "completed");
  app.rt().shutdown();
  ::unsetenv(cloud::kBackendUrlVar);
  std::size_t failures = 0;
  for (const auto& l : log.lines()) {
    if (l.target == kTarget && l.level == spdlog::level::debug &&
        l.text.starts_with("[Telemetry] Failed to send (offline?): ") && l.text.size() > 40)
      ++failures;
    EXPECT_EQ(l.text.find("secret-token"), std::string::npos) << l.text;
  }
  // One failed event gives exactly one such line.
  EXPECT_EQ(failures, 1u) << log.dump();
}

// The pages' steps go through the real command row: "completed", their own details, and a session
// identifier per call.
TEST(TelemetryDelivery, OnboardingStepsFromThePagesAreSentAsCompletedEvents) {
  Backend backend;
  TestApp app;
  LogCapture log;
  using nlohmann::json;
  // The command returns JSON null on success.
  EXPECT_EQ(testing_support::call_command(app, "log_onboarding_step", {{"step", "onboarding_mic"}}).value(), json(nullptr));
  EXPECT_EQ(testing_support::call_command(app, "log_onboarding_step",
                                          {{"step", "account_link_opened"}, {"details", "via=button"}})
                .value(),
            json(nullptr));
  ASSERT_TRUE(backend.srv.wait_for_requests(2, 10s));
  app.rt().shutdown();
  std::map<std::string, json> by_step;
  for (const auto& r : backend.srv.requests()) {
    const auto body = json::parse(r.body);
    by_step[body.at("step")] = body;
  }
  ASSERT_EQ(by_step.size(), 2u);
  EXPECT_EQ(by_step["onboarding_mic"].at("status"), "completed");
  EXPECT_EQ(by_step["onboarding_mic"].at("details"), nullptr);
  EXPECT_EQ(by_step["account_link_opened"].at("details"), "via=button");
  // Each command call makes its own session identifier.
  EXPECT_NE(by_step["onboarding_mic"].at("session_id"), by_step["account_link_opened"].at("session_id"));
  std::vector<std::string> lines;
  for (const auto& l : log.lines())
    if (l.target == kTarget && l.level == spdlog::level::info) lines.push_back(l.text);
  // With no details, the info line ends with a trailing space after the step.
  EXPECT_EQ(lines, (std::vector<std::string>{"[Telemetry] Onboarding: onboarding_mic ",
                                             "[Telemetry] Onboarding: account_link_opened via=button"}));
}
