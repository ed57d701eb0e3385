#pragma once
// Physical and virtual memory figures and the processor count, for crash reports.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct MemoryStatus {
  std::uint64_t total_physical_bytes = 0;
  std::uint64_t available_physical_bytes = 0;
  std::uint32_t load_percent = 0;           // physical memory in use
  std::uint64_t total_virtual_bytes = 0;    // the process's user-mode address space
};

// None when the system cannot be asked.
std::optional<MemoryStatus> memory_status();
// 0 when unknown.
unsigned logical_processor_count();

// The Linux form: "MemTotal" and "MemAvailable" of /proc/meminfo (kB values).
std::optional<MemoryStatus> memory_status_from_meminfo(std::string_view meminfo);

}  // namespace platform
