/*
 * Serialises the crash records to compact JSON and recognises network paths. Optional fields go
 * through the json_write helpers, so an absent value is written as null. ordered_json keeps keys
 * in insertion order, which the code sets to match the declaration order.
 */
#include "crash_reporter/crash_report.hpp"

#include <nlohmann/json.hpp>

#include "json/written_form.hpp"

namespace crash_reporter {

namespace {
using ojson = nlohmann::ordered_json;

// Compact output with no indentation; invalid UTF-8 in a string is replaced rather than making
// dump throw.
std::string dump(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }
}  // namespace

std::string CrashContext::to_json_text() const {
  ojson j;
  j["model_name"] = json_write::or_null(model_name);
  j["audio_duration_s"] = json_write::finite_or_null(audio_duration_s);
  j["pipeline_step"] = json_write::or_null(pipeline_step);
  j["use_gpu"] = json_write::or_null(use_gpu);
  j["sample_count"] = json_write::or_null(sample_count);
  j["system_info"] = json_write::or_null(system_info);
  j["model_file_size_bytes"] = json_write::or_null(model_file_size_bytes);
  j["is_network_path"] = json_write::or_null(is_network_path);
  j["engine_was_cached"] = json_write::or_null(engine_was_cached);
  j["gpu_auto_disabled"] = json_write::or_null(gpu_auto_disabled);
  return dump(j);
}

std::string CrashReport::to_json_text() const {
  ojson j;
  j["app_version"] = app_version;
  j["os_info"] = os_info;
  j["gpu_enabled"] = gpu_enabled;
  j["gpu_backend"] = json_write::or_null(gpu_backend);
  j["error_type"] = error_type;
  j["error_message"] = error_message;
  j["stack_trace"] = json_write::or_null(stack_trace);
  j["context_json"] = json_write::or_null(context_json);
  return dump(j);
}

bool is_network_path(std::string_view path) {
  // Only the first two characters are checked, and a path shorter than two is never a network
  // path.
  return path.size() >= 2 && ((path[0] == '\\' && path[1] == '\\') || (path[0] == '/' && path[1] == '/'));
}

}  // namespace crash_reporter
