/*
 * Reads /proc/meminfo whole into a string, pulls MemTotal and MemAvailable out of it as byte
 * counts and builds a MemoryStatus with a load percentage. The virtual size is a fixed constant,
 * not read from the system. Parsing takes plain text, so any meminfo content can be fed to it. The
 * processor count comes separately from sysconf.
 */
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/memory_status.hpp"

namespace platform {

namespace {
// x86-64 Linux gives user space 47 bits of address space (without 5-level paging).
constexpr std::uint64_t kUserAddressSpace = std::uint64_t{1} << 47;

// Finds the first line whose name is exactly key followed by ':'. stoull skips the leading blanks
// and stops at " kB", so "MemTotal:   16384 kB" gives 16384 * 1024 = 16777216 bytes.
std::optional<std::uint64_t> kb_value(std::string_view meminfo, std::string_view key) {
  std::size_t pos = 0;
  while (pos < meminfo.size()) {
    auto end = meminfo.find('\n', pos);
    if (end == std::string_view::npos) end = meminfo.size();
    const auto line = meminfo.substr(pos, end - pos);
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
      try {
        return std::stoull(std::string(line.substr(key.size() + 1))) * 1024;
      } catch (...) {
        return std::nullopt;
      }
    }
    pos = end + 1;
  }
  return std::nullopt;
}
}  // namespace

std::optional<MemoryStatus> memory_status_from_meminfo(std::string_view meminfo) {
  const auto total = kb_value(meminfo, "MemTotal");
  const auto avail = kb_value(meminfo, "MemAvailable");
  // Rejecting avail > total keeps total - avail from wrapping below zero, and a zero total would
  // divide by zero below.
  if (!total || !avail || *total == 0 || *avail > *total) return std::nullopt;
  MemoryStatus m;
  m.total_physical_bytes = *total;
  m.available_physical_bytes = *avail;
  // For example total 16000 kB and available 4000 kB give 12000 * 100 / 16000 = 75 percent,
  // truncated toward zero.
  m.load_percent = static_cast<std::uint32_t>((*total - *avail) * 100 / *total);
  m.total_virtual_bytes = kUserAddressSpace;
  return m;
}

std::optional<MemoryStatus> memory_status() {
  std::ifstream in("/proc/meminfo");
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return memory_status_from_meminfo(s.str());
}

unsigned logical_processor_count() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // Any sysconf failure (-1) or zero comes back as 0.
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

}  // namespace platform
