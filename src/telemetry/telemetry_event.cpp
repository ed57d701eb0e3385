/*
 * Serialises one event as compact JSON. ordered_json keeps keys in insertion order, and invalid
 * UTF-8 is replaced instead of making dump throw.
 */
#include "telemetry/telemetry_event.hpp"

#include <nlohmann/json.hpp>

#include "json/written_form.hpp"

namespace telemetry {

std::string TelemetryEvent::to_json_text() const {
  nlohmann::ordered_json j;
  j["session_id"] = session_id;
  j["app_version"] = app_version;
  j["os_info"] = os_info;
  j["step"] = step;
  j["status"] = status;
  j["details"] = json_write::or_null(details);
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace telemetry
