#pragma once
// Usage events to the backend: one task per event, never failing its caller.
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace telemetry {

// Copies of what every event carries as request headers.
struct TelemetryContext {
  std::optional<std::string> machine_id;
  std::optional<std::string> user_token;
  std::optional<std::string> install_id;
  bool install_id_ephemeral = false;

  static TelemetryContext from(const state::AppState& st);
};

// "<nanoseconds since the epoch>-<process id>", both lower-case hex without leading zeros.
std::string new_session_id();

// Builds one event and starts its delivery on a task of its own; returns at once.
void send_event(runtime::Runtime& rt, const std::string& session_id, const std::string& step,
                const std::string& status, const std::optional<std::string>& details, TelemetryContext ctx);

// Convenience for callers holding the application handle.
void send_event(const shell::AppHandle& app, const std::string& session_id, const std::string& step,
                const std::string& status, const std::optional<std::string>& details = std::nullopt);

}  // namespace telemetry
