#pragma once
// Usage events to the backend: one task per event, never failing its caller.
#include <optional>
#include <string>

#include "net/http.hpp"
#include "shell/shell.hpp"
#include "telemetry/telemetry_event.hpp"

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

// The event with the reporting version and the operating-system text of now.
TelemetryEvent make_event(const std::string& session_id, const std::string& step, const std::string& status,
                          std::optional<std::string> details);

// POST <backend>/api/telemetry with the JSON body, then X-Machine-Id, X-User-Token, X-Install-Id
// and X-Install-Id-Ephemeral ("1", only after X-Install-Id), each only when present; 5 s in all.
net::HttpRequest build_request(const TelemetryEvent& event, const TelemetryContext& ctx);

// The body of the delivery task: sends once; a transport failure is one debug line, any response
// (whatever its status) ends it silently.
void post_event(const TelemetryEvent& event, const TelemetryContext& ctx);

// Builds one event and starts its delivery on a task of its own; returns at once.
void send_event(runtime::Runtime& rt, const std::string& session_id, const std::string& step,
                const std::string& status, const std::optional<std::string>& details, TelemetryContext ctx);

// Convenience for callers holding the application handle.
void send_event(const shell::AppHandle& app, const std::string& session_id, const std::string& step,
                const std::string& status, const std::optional<std::string>& details = std::nullopt);

}  // namespace telemetry
