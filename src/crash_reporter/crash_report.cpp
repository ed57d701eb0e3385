#include "crash_reporter/crash_report.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace crash_reporter {

namespace {
using ojson = nlohmann::ordered_json;

template <typename T>
ojson or_null(const std::optional<T>& v) {
  return v ? ojson(*v) : ojson(nullptr);
}
std::string dump(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }
}  // namespace

std::string CrashContext::to_json_text() const {
  ojson j;
  j["model_name"] = or_null(model_name);
  j["audio_duration_s"] = audio_duration_s && std::isfinite(*audio_duration_s) ? ojson(*audio_duration_s) : ojson(nullptr);
  j["pipeline_step"] = or_null(pipeline_step);
  j["use_gpu"] = or_null(use_gpu);
  j["sample_count"] = or_null(sample_count);
  j["system_info"] = or_null(system_info);
  j["model_file_size_bytes"] = or_null(model_file_size_bytes);
  j["is_network_path"] = or_null(is_network_path);
  j["engine_was_cached"] = or_null(engine_was_cached);
  j["gpu_auto_disabled"] = or_null(gpu_auto_disabled);
  return dump(j);
}

std::string CrashReport::to_json_text() const {
  ojson j;
  j["app_version"] = app_version;
  j["os_info"] = os_info;
  j["gpu_enabled"] = gpu_enabled;
  j["gpu_backend"] = or_null(gpu_backend);
  j["error_type"] = error_type;
  j["error_message"] = error_message;
  j["stack_trace"] = or_null(stack_trace);
  j["context_json"] = or_null(context_json);
  return dump(j);
}

bool is_network_path(std::string_view path) {
  return path.size() >= 2 && ((path[0] == '\\' && path[1] == '\\') || (path[0] == '/' && path[1] == '/'));
}

}  // namespace crash_reporter
