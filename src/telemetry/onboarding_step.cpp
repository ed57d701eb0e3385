/*
 * Records one onboarding step: it logs the step, then passes it to send_event as a "completed"
 * event under a session identifier made fresh for this step.
 */
#include "telemetry/onboarding_step.hpp"

#include "logging/logger.hpp"
#include "telemetry/telemetry.hpp"

namespace telemetry {

void log_onboarding_step(const shell::AppHandle& app, const std::string& step,
                         const std::optional<std::string>& details) {
  const auto session_id = new_session_id();
  logging::get("sayloom_lib::telemetry")->info("[Telemetry] Onboarding: {} {}", step, details.value_or(""));
  send_event(app, session_id, step, "completed", details);
}

}  // namespace telemetry
