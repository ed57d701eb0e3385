/*
 * Sends crash reports to the backend's /api/crashes endpoint. Both senders build the same JSON
 * POST through crash_request and differ only in the time limit and in how the outcome is logged.
 * Failures are logged, never returned to the caller.
 */
#include "cloud/backend_url.hpp"
#include "crash_reporter/crash_report.hpp"
#include "logging/logger.hpp"
#include "net/http.hpp"
#include "json/messages.hpp"

namespace crash_reporter {

namespace {
const logging::Target log{"sayloom_lib::crash_reporter"};

net::HttpRequest crash_request(const CrashReport& report, const std::optional<std::string>& token,
                               std::chrono::milliseconds limit) {
  auto req = net::json_post(cloud::backend_url() + "/api/crashes", report.to_json_text(), limit);
  // Without a token the report goes out with no user header.
  if (token) req.headers.emplace_back("X-User-Token", *token);
  return req;
}
}  // namespace

void send_panic_report(const CrashReport& report, const std::optional<std::string>& token) {
  // libcurl runs the request on this thread, independent of the runtime's workers.
  auto res = net::send(crash_request(report, token, std::chrono::seconds(5)));
  if (!res) {
    log()->warn("[CrashReporter] Failed to send panic crash report: {}", res.error().payload());
    return;
  }
  log()->info("[CrashReporter] Panic crash report sent (status={})", res->status_line());
}

void upload_crash_report(const CrashReport& report, const std::optional<std::string>& token) {
  auto res = net::send(crash_request(report, token, std::chrono::seconds(10)));
  if (!res) {
    log()->warn("[CrashReporter] Failed to upload crash report (offline?): {}", res.error().payload());
    return;
  }
  // A response that arrived but is not a success falls through to the last branch, which logs the
  // status and the quoted body.
  if (res->is_success()) {
    log()->info("[CrashReporter] Crash report uploaded successfully");
    return;
  }
  // The level check avoids quoting the body when warnings would not be written.
  if (log()->should_log(spdlog::level::warn))
    log()->warn("[CrashReporter] Server returned {}: Some({})", res->status_line(), json_read::debug_quoted(res->body));
}

}  // namespace crash_reporter
