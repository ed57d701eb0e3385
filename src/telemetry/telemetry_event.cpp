#include "telemetry/telemetry_event.hpp"

#include <nlohmann/json.hpp>

namespace telemetry {

std::string TelemetryEvent::to_json_text() const {
  nlohmann::ordered_json j;
  j["session_id"] = session_id;
  j["app_version"] = app_version;
  j["os_info"] = os_info;
  j["step"] = step;
  j["status"] = status;
  j["details"] = details ? nlohmann::ordered_json(*details) : nlohmann::ordered_json(nullptr);
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace telemetry
