/*
 * Gathers the machine snapshot from /proc texts, the audio layer's device summary and the GPU
 * vendor, then formats it as two texts: a fingerprint and a fuller details line.
 * fingerprint_changed compares the fingerprint with the one stored under the local data root and
 * rewrites the stored copy through a temporary file whenever it differs. Every failure along the
 * way counts as a change, so the capabilities are reported rather than silently skipped.
 */
#include "system_caps/system_caps.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "logging/logger.hpp"
#include "platform/app_dirs.hpp"
#include "system_caps/gpu_vendor.hpp"
#include "system_caps/input_devices.hpp"

namespace system_caps {

namespace fs = std::filesystem;

namespace {

const logging::Target log{"sayloom_lib::system_caps"};

// An unreadable file gives an empty string, which fill_from_proc reads as no processors and no
// memory.
std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  if (in) buf << in.rdbuf();
  return buf.str();
}

// A string of only whitespace comes back empty.
std::string trim(std::string s) {
  const auto ws = " \t\r\n\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// "MemTotal:       16303404 kB" → bytes.
std::optional<std::uint64_t> meminfo_bytes(const std::string& meminfo, std::string_view key) {
  std::istringstream in(meminfo);
  std::string line;
  while (std::getline(in, line)) {
    // The key must be followed directly by a colon, so "MemTotal" does not match a line such as
    // "MemTotalX:".
    if (line.rfind(key, 0) != 0 || line.size() <= key.size() || line[key.size()] != ':') continue;
    std::istringstream fields(line.substr(key.size() + 1));
    std::uint64_t value = 0;
    std::string unit;
    // The first matching line decides: an unparseable number gives nothing even if a later line
    // would parse.
    if (!(fields >> value)) return std::nullopt;
    fields >> unit;
    // A kB value is scaled to bytes, e.g. 16303404 kB becomes 16694685696; a missing or other unit
    // is taken as bytes.
    return unit == "kB" ? value * 1024 : value;
  }
  return std::nullopt;
}

std::string or_text(const std::optional<std::string>& v, std::string_view absent) {
  return v ? *v : std::string(absent);
}

}  // namespace

void fill_from_proc(SystemCapabilities& caps, const std::string& cpuinfo, const std::string& meminfo) {
  std::istringstream in(cpuinfo);
  std::string line;
  unsigned processors = 0;
  std::optional<std::string> first_name;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = trim(line.substr(0, colon));
    // Counts one processor per "processor" line and keeps only the first "model name".
    if (key == "processor") ++processors;
    else if (key == "model name" && !first_name) first_name = trim(line.substr(colon + 1));
  }
  caps.cores = processors;
  // With processors but no model name, cpu becomes an empty string rather than "unknown".
  caps.cpu = processors == 0 ? "unknown" : first_name.value_or("");
  // Shifting by 20 turns bytes into MiB: 16694685696 >> 20 is 15921. Missing figures give 0.
  caps.ram_mb = meminfo_bytes(meminfo, "MemTotal").value_or(0) >> 20;
  caps.ram_avail_mb = meminfo_bytes(meminfo, "MemAvailable").value_or(0) >> 20;
}

SystemCapabilities collect() {
  SystemCapabilities caps;
  fill_from_proc(caps, read_text("/proc/cpuinfo"), read_text("/proc/meminfo"));
  const InputDeviceSummary mics = input_device_summary();
  caps.mic_count = mics.count;
  caps.default_mic = mics.default_name.value_or("none");
  caps.gpu_vendor = get_gpu_vendor();
  return caps;
}

// Leaves out available memory, which changes from start to start and would make every start look
// like a change.
std::string fingerprint(const SystemCapabilities& c) {
  return fmt::format(
      "cpu={} ({} cores), ram_mb={}, mic_count={}, default_mic={}, whisper_backend={}, recording_mode={}, gpu_vendor={}",
      c.cpu, c.cores, c.ram_mb, c.mic_count, c.default_mic, or_text(c.whisper_backend, "not_initialised"),
      or_text(c.recording_mode, "unknown"), or_text(c.gpu_vendor, "unknown"));
}

std::string details(const SystemCapabilities& c) {
  return fmt::format(
      "cpu={} ({} cores), ram_mb={}, ram_avail_mb={}, mic_count={}, default_mic={}, whisper_backend={}, "
      "recording_mode={}, gpu_vendor={}",
      c.cpu, c.cores, c.ram_mb, c.ram_avail_mb, c.mic_count, c.default_mic,
      or_text(c.whisper_backend, "not_initialised"), or_text(c.recording_mode, "unknown"),
      or_text(c.gpu_vendor, "unknown"));
}

bool fingerprint_changed_in(const SystemCapabilities& caps, const std::optional<fs::path>& local_root) {
  const std::string text = fingerprint(caps);
  // Without a data root nothing is stored and the change is always reported.
  if (!local_root) {
    log()->warn("[SystemCaps] data_local_dir unavailable, emitting capabilities");
    return true;
  }
  const fs::path dir = *local_root / platform::kAppIdentifier;
  const fs::path path = dir / "system_caps_last";
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream buf;
      buf << in.rdbuf();
      // Only an identical whole file counts as unchanged; even an extra trailing newline makes it
      // differ.
      if (!in.bad() && buf.str() == text) return false;
    }
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    log()->warn("[SystemCaps] failed to create parent dir: {}", AppError::io_message(ec));
    return true;
  }
  // Writes a temporary file, then renames it over the stored one, so the stored file is replaced
  // whole.
  const fs::path tmp = dir / "system_caps_last.tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) out << text;
    if (out) out.flush();
    if (!out) {
      // errno may be zero after a stream failure, so EIO stands in for it then.
      const std::error_code err(errno ? errno : EIO, std::system_category());
      log()->warn("[SystemCaps] failed to write temp file: {}", AppError::io_message(err));
      return true;
    }
  }
  // A failed rename still reports a change and removes the temporary file.
  fs::rename(tmp, path, ec);
  if (ec) {
    log()->warn("[SystemCaps] failed to rename temp file: {}", AppError::io_message(ec));
    std::error_code ignored;
    fs::remove(tmp, ignored);
  }
  return true;
}

bool fingerprint_changed(const SystemCapabilities& caps) {
  return fingerprint_changed_in(caps, platform::local_data_root());
}

}  // namespace system_caps
