#pragma once
// The crash report records, the facts about the machine they carry, and their two senders.
#include <cstdint>
#include <optional>
#include <string>

namespace crash_reporter {

// The circumstances of a failure; null for every value the sender does not have.
struct CrashContext {
  std::optional<std::string> model_name;
  std::optional<double> audio_duration_s;  // written as null when not finite
  std::optional<std::string> pipeline_step;
  std::optional<bool> use_gpu;
  std::optional<std::uint64_t> sample_count;
  std::optional<std::string> system_info;
  std::optional<std::uint64_t> model_file_size_bytes;
  std::optional<bool> is_network_path;
  std::optional<bool> engine_was_cached;
  std::optional<bool> gpu_auto_disabled;

  // Compact JSON, keys in declaration order.
  std::string to_json_text() const;
};

struct CrashReport {
  std::string app_version;
  std::string os_info;
  bool gpu_enabled = false;
  std::optional<std::string> gpu_backend;
  std::string error_type;
  std::string error_message;
  std::optional<std::string> stack_trace;
  std::optional<std::string> context_json;  // a CrashContext's JSON, carried as one string

  // Compact JSON, keys in declaration order.
  std::string to_json_text() const;
};

// A compact JSON object, keys in ascending order, each only when known: "arch",
// "available_physical_mb", "cpu_logical_cores", "env_processor_count", "memory_load_percent", "os",
// "processor_arch", "processor_id", "total_physical_mb", "total_virtual_mb".
std::string system_info();

// True for a path beginning with two backslashes or two slashes.
bool is_network_path(std::string_view path);

// The boolean "use_gpu" of settings.json read straight from disk, without the application state;
// true whenever it cannot be read as one.
bool read_use_gpu();

// POST <backend>/api/crashes with X-User-Token when a token is given; blocks the calling thread
// for at most 5 s. Logs the outcome; never fails.
void send_panic_report(const CrashReport& report, const std::optional<std::string>& token);

// The pipeline's upload, run inside its own task: as above with 10 s; a refusal is logged with the
// status and the body.
void upload_crash_report(const CrashReport& report, const std::optional<std::string>& token);

}  // namespace crash_reporter
