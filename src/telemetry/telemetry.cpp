/*
 * Builds telemetry events and delivers each one on a runtime task, so callers never wait on the
 * network. send_event copies the header values out of the application state and builds the event
 * on the caller's thread. The spawned task then runs post_event, which builds the POST through
 * build_request and sends it once.
 */
#include "telemetry/telemetry.hpp"

#include <unistd.h>

#include <chrono>

#include <fmt/format.h>

#include "cloud/backend_url.hpp"
#include "crash_reporter/os_info.hpp"
#include "logging/logger.hpp"
#include "runtime/runtime.hpp"
#include "telemetry/reporting_version.hpp"

namespace telemetry {

namespace {
// Every request is built with this 5 s limit.
constexpr std::chrono::milliseconds kTimeout{5000};
}

TelemetryContext TelemetryContext::from(const state::AppState& st) {
  return {st.machine_id.get(), st.user_token.get(), st.install_id.get(), st.install_id_ephemeral.load()};
}

std::string new_session_id() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before the epoch gives 0, not a negative count that the unsigned cast below would
  // wrap.
  const auto ns = now.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  // Example: 255 ns in process 16 gives "ff-10".
  return fmt::format("{:x}-{:x}", static_cast<unsigned long long>(ns), static_cast<unsigned>(::getpid()));
}

TelemetryEvent make_event(const std::string& session_id, const std::string& step, const std::string& status,
                          std::optional<std::string> details) {
  return {session_id, kReportingVersion, crash_reporter::os_info(), step, status, std::move(details)};
}

net::HttpRequest build_request(const TelemetryEvent& event, const TelemetryContext& ctx) {
  auto req = net::json_post(cloud::backend_url() + "/api/telemetry", event.to_json_text(), kTimeout);
  if (ctx.machine_id) req.headers.emplace_back("X-Machine-Id", *ctx.machine_id);
  if (ctx.user_token) req.headers.emplace_back("X-User-Token", *ctx.user_token);
  if (ctx.install_id) {
    req.headers.emplace_back("X-Install-Id", *ctx.install_id);
    if (ctx.install_id_ephemeral) req.headers.emplace_back("X-Install-Id-Ephemeral", "1");
  }
  return req;
}

void post_event(const TelemetryEvent& event, const TelemetryContext& ctx) {
  // The base is read when the task runs. Only the client's error text is logged, never a header.
  auto res = net::send(build_request(event, ctx));
  if (!res)
    logging::get("sayloom_lib::telemetry")->debug("[Telemetry] Failed to send (offline?): {}", res.error().payload());
}

void send_event(runtime::Runtime& rt, const std::string& session_id, const std::string& step,
                const std::string& status, const std::optional<std::string>& details, TelemetryContext ctx) {
  // The event is made now, so it carries the current operating-system text. The event and the
  // context are captured by value, so the task owns everything it sends.
  rt.spawn([event = make_event(session_id, step, status, details), ctx = std::move(ctx)] { post_event(event, ctx); });
}

void send_event(const shell::AppHandle& app, const std::string& session_id, const std::string& step,
                const std::string& status, const std::optional<std::string>& details) {
  if (!app.runtime) return;  // no runtime, no task to carry the event
  // The header values are read from the state at this call, not when the task runs.
  send_event(*app.runtime, session_id, step, status, details, TelemetryContext::from(app.state()));
}

}  // namespace telemetry
