#pragma once
// The body of one telemetry request.
#include <optional>
#include <string>

namespace telemetry {

struct TelemetryEvent {
  std::string session_id;
  std::string app_version;
  std::string os_info;
  std::string step;
  std::string status;
  std::optional<std::string> details;

  // Compact JSON, keys in declaration order, details null when absent.
  std::string to_json_text() const;
};

}  // namespace telemetry
