/*
 * Checks that an exception in a task, a fatal signal or std::terminate each sends one panic report
 * to the backend's /api/crashes, and how the senders log outcomes. Each test's Backend points the
 * backend variable at a local server for its lifetime. prepare puts the account token in a memory
 * credential store and writes settings.json, which the hook reads itself instead of using app
 * state. The fatal cases run in forked children whose reports reach the server in this process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cloud/backend_url.hpp"
#include "crash_reporter/crash_report.hpp"
#include "crash_reporter/panic_hook.hpp"
#include "keyring/keyring.hpp"
#include "support/local_server.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

using namespace std::chrono_literals;
using testing_support::LocalServer;
using testing_support::LogCapture;
using testing_support::TestApp;

namespace {
// Sets the backend variable on construction and unsets it on destruction, so tests can nest or
// sequence servers. A body is written only when one is given.
struct Backend {
  LocalServer srv;
  explicit Backend(int status = 201, std::string body = "") {
    srv.server().Post("/api/crashes", [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (!body.empty()) res.set_content(body, "text/plain");
    });
    srv.start();
    ::setenv(cloud::kBackendUrlVar, srv.base_url().c_str(), 1);
  }
  ~Backend() { ::unsetenv(cloud::kBackendUrlVar); }
};

// The hook reads the account token from the credential store and the GPU setting from the file.
void prepare(TestApp& app, const char* settings_file) {
  auto store = std::make_shared<platform::MemoryCredentialStore>();
  ASSERT_TRUE(store->set(keyring::kService, "user_token", "secret-token"));
  keyring::set_store(store);
  std::filesystem::create_directories(app.data_dir());
  // Written as raw text because the hook parses the file on disk rather than reading in-memory
  // settings.
  std::ofstream(app.data_dir() / "settings.json") << settings_file;
}

// ordered_json keeps the body's key order, so the exact sequence is checked. Only X-User-Token is
// sent. The tests unset OS first, and os_info ends in empty parentheses. context_json is a JSON
// string holding ten keys, of which only use_gpu and system_info are filled.
void expect_panic_report(const testing_support::ReceivedRequest& got, const std::string& message_start) {
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, "/api/crashes");
  EXPECT_EQ(got.header("Content-Type"), "application/json");
  EXPECT_EQ(got.header("X-User-Token"), "secret-token");
  for (const char* h : {"X-Machine-Id", "X-Install-Id", "X-Install-Id-Ephemeral"}) EXPECT_EQ(got.header(h), "") << h;
  const auto body = nlohmann::ordered_json::parse(got.body);
  std::vector<std::string> keys;
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "os_info", "gpu_enabled", "gpu_backend", "error_type",
                                            "error_message", "stack_trace", "context_json"}));
  EXPECT_EQ(body["app_version"], "0.6.6");
  EXPECT_EQ(body["os_info"], "linux x86_64 ()");
  EXPECT_EQ(body["gpu_enabled"], false);
  EXPECT_EQ(body["gpu_backend"], nullptr);
  EXPECT_EQ(body["error_type"], "panic");
  EXPECT_TRUE(body["error_message"].get<std::string>().starts_with(message_start)) << body["error_message"];
  EXPECT_FALSE(body["stack_trace"].get<std::string>().empty());
  const auto ctx = nlohmann::ordered_json::parse(body["context_json"].get<std::string>());
  EXPECT_EQ(ctx.size(), 10u);
  EXPECT_EQ(ctx["use_gpu"], false);
  EXPECT_EQ(nlohmann::json::parse(ctx["system_info"].get<std::string>()).at("arch"), "x86_64");
  for (const char* k : {"model_name", "audio_duration_s", "pipeline_step", "sample_count", "model_file_size_bytes",
                        "is_network_path", "engine_was_cached", "gpu_auto_disabled"})
    EXPECT_EQ(ctx[k], nullptr) << k;
}
}  // namespace

// The report must go out while the settings lock is still held. If the hook took that lock, the
// wait inside `with` would time out. The message ends with the throw's location in this file.
TEST(CrashReports, ATaskThatThrowsSendsAPanicReportWithoutTakingAppLocks) {
  Backend backend;
  TestApp app;
  prepare(app, R"({"use_gpu":false})");
  ::unsetenv("OS");
  LogCapture log;
  crash_reporter::install_panic_hook();
  // The settings lock is held while the task fails: the hook must not need it.
  app.state().settings.with([&](settings::AppSettings&) {
    app.rt().spawn([] { throw std::runtime_error("engine exploded"); });
    ASSERT_TRUE(backend.srv.wait_for_requests(1, 10s));
  });
  app.rt().shutdown();
  ASSERT_EQ(backend.srv.requests().size(), 1u);
  const auto got = backend.srv.requests().at(0);
  expect_panic_report(got, "engine exploded at ");
  EXPECT_NE(nlohmann::json::parse(got.body)["error_message"].get<std::string>().find("crash_report_test.cpp:"),
            std::string::npos);
  EXPECT_TRUE(log.has("sayloom_lib", spdlog::level::err, "[PANIC] engine exploded at ")) << log.dump();
  EXPECT_TRUE(log.has("sayloom_lib::crash_reporter", spdlog::level::info,
                      "[CrashReporter] Panic crash report sent (status=201 Created)"))
      << log.dump();
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("secret-token"), std::string::npos) << l.text;
}

// "sent" is logged with whatever status came back, 500 included. With no token given, the header
// is empty. An unreachable address logs a warning instead.
TEST(CrashReports, PanicReportOutcomesAreLogged) {
  TestApp app;
  crash_reporter::CrashReport report{"0.6.6", "x", true, std::nullopt, "panic", "m", "s", std::nullopt};
  {
    Backend backend(500);
    LogCapture log;
    crash_reporter::send_panic_report(report, std::nullopt);
    EXPECT_TRUE(log.has("sayloom_lib::crash_reporter", spdlog::level::info,
                        "[CrashReporter] Panic crash report sent (status=500 Internal Server Error)"))
        << log.dump();
    ASSERT_TRUE(backend.srv.wait_for_requests(1, 5s));  // recorded just after the reply is sent
    EXPECT_EQ(backend.srv.requests().at(0).header("X-User-Token"), "");
  }
  LogCapture log;
  ::setenv(cloud::kBackendUrlVar, "http://127.0.0.1:1", 1);
  crash_reporter::send_panic_report(report, std::nullopt);
  ::unsetenv(cloud::kBackendUrlVar);
  EXPECT_TRUE(log.has("sayloom_lib::crash_reporter", spdlog::level::warn, "[CrashReporter] Failed to send panic crash report: "))
      << log.dump();
}

// A success logs at info. A refusal logs at warn and quotes the body with its inner quotes
// escaped.
TEST(CrashReports, PipelineUploadLogsRefusalsWithTheBody) {
  crash_reporter::CrashReport report{"0.6.6", "x", true, "Vulkan", "transcription_failed", "m", std::nullopt, std::nullopt};
  struct Case {
    int status;
    std::string body;
    spdlog::level::level_enum level;
    std::string line;
  } cases[] = {
      {200, "", spdlog::level::info, "[CrashReporter] Crash report uploaded successfully"},
      {422, "bad \"field\"", spdlog::level::warn,
       "[CrashReporter] Server returned 422 Unprocessable Entity: Some(\"bad \\\"field\\\"\")"},
  };
  for (const auto& c : cases) {
    Backend backend(c.status, c.body);
    LogCapture log;
    crash_reporter::upload_crash_report(report, std::string("tok"));
    EXPECT_TRUE(log.has("sayloom_lib::crash_reporter", c.level, c.line)) << log.dump();
    ASSERT_TRUE(backend.srv.wait_for_requests(1, 5s));
    EXPECT_EQ(backend.srv.requests().at(0).header("X-User-Token"), "tok");
  }
}

// The fatal paths end the process, so they run in a forked child; the server keeps running in
// this process and receives the child's report.
TEST(CrashReports, FatalSignalIsReportedThenEndsTheProcess) {
  // Fast style forks without re-running the binary, so the child keeps this process's backend
  // variable and prepared credential store.
  GTEST_FLAG_SET(death_test_style, "fast");
  Backend backend;
  TestApp app;
  prepare(app, R"({"use_gpu":false})");
  ::unsetenv("OS");
  EXPECT_EXIT(
      {
        crash_reporter::install_panic_hook();
        std::raise(SIGSEGV);
      },
      testing::KilledBySignal(SIGSEGV), "");
  ASSERT_TRUE(backend.srv.wait_for_requests(1, 5s));
  ASSERT_EQ(backend.srv.requests().size(), 1u);
  expect_panic_report(backend.srv.requests().at(0), "Fatal signal SIGSEGV (Segmentation fault) at address ");
}

// std::terminate is reported once, "at std::terminate". The abort that follows must not send a
// second report.
TEST(CrashReports, TerminateIsReportedOnceNotAgainAsAbort) {
  GTEST_FLAG_SET(death_test_style, "fast");
  Backend backend;
  TestApp app;
  prepare(app, R"({"use_gpu":false})");
  ::unsetenv("OS");
  EXPECT_EXIT(
      {
        crash_reporter::install_panic_hook();
        std::thread([] { throw std::logic_error("no handler for this"); }).join();
      },
      testing::KilledBySignal(SIGABRT), "");
  ASSERT_TRUE(backend.srv.wait_for_requests(1, 5s));
  std::this_thread::sleep_for(200ms);  // a second report, if one were sent, would arrive meanwhile
  ASSERT_EQ(backend.srv.requests().size(), 1u);
  expect_panic_report(backend.srv.requests().at(0), "no handler for this at std::terminate");
}
