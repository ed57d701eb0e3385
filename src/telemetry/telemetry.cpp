#include "telemetry/telemetry.hpp"

#include <unistd.h>

#include <chrono>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "runtime/runtime.hpp"

namespace telemetry {

TelemetryContext TelemetryContext::from(const state::AppState& st) {
  return {st.machine_id.get(), st.user_token.get(), st.install_id.get(), st.install_id_ephemeral.load()};
}

std::string new_session_id() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = now.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return fmt::format("{:x}-{:x}", static_cast<unsigned long long>(ns), static_cast<unsigned>(::getpid()));
}

void send_event(runtime::Runtime& rt, const std::string& session_id, const std::string& step,
                const std::string& status, const std::optional<std::string>& details, TelemetryContext ctx) {
  // Delivery is added with the backend client; until then the event is only logged.
  logging::get("sayloom_lib::telemetry")->debug("[Telemetry] {} {} {}", session_id, step, status);
}

void send_event(const shell::AppHandle& app, const std::string& session_id, const std::string& step,
                const std::string& status, const std::optional<std::string>& details) {
  send_event(*app.runtime, session_id, step, status, details, TelemetryContext::from(app.state()));
}

}  // namespace telemetry
