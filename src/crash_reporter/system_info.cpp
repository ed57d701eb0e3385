/*
 * Collects machine facts into one JSON object for the crash context. It adds environment variables
 * only when they are set and valid, the core count only when nonzero, and memory figures as whole
 * MiB.
 */
#include <nlohmann/json.hpp>

#include "crash_reporter/crash_report.hpp"
#include "crash_reporter/os_info.hpp"
#include "platform/memory_status.hpp"

namespace crash_reporter {

std::string system_info() {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  nlohmann::json j = nlohmann::json::object();  // a sorted map: keys come out in ascending order
  if (auto v = env_text("OS")) j["os"] = *v;
  j["arch"] = kArch;
  if (auto v = env_text("PROCESSOR_ARCHITECTURE")) j["processor_arch"] = *v;
  if (auto v = env_text("PROCESSOR_IDENTIFIER")) j["processor_id"] = *v;
  if (auto v = env_text("NUMBER_OF_PROCESSORS")) j["env_processor_count"] = *v;
  if (const unsigned n = platform::logical_processor_count(); n != 0) j["cpu_logical_cores"] = n;
  if (auto m = platform::memory_status()) {
    // Integer division rounds down: 1572864000 bytes / 1048576 is 1500.
    j["total_physical_mb"] = m->total_physical_bytes / kMiB;
    j["available_physical_mb"] = m->available_physical_bytes / kMiB;
    j["memory_load_percent"] = m->load_percent;
    j["total_virtual_mb"] = m->total_virtual_bytes / kMiB;
  }
  // If dump throws, the result is still a valid, empty object.
  try {
    return j.dump();
  } catch (...) {
    return "{}";
  }
}

}  // namespace crash_reporter
