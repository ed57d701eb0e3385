#pragma once
// A snapshot of the machine (processor, memory, microphones, GPU maker) and two facts about our own
// set-up, with the fingerprint that tells whether it changed since the previous start.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace system_caps {

struct SystemCapabilities {
  std::string cpu = "unknown";
  unsigned cores = 0;
  std::uint64_t ram_mb = 0;
  std::uint64_t ram_avail_mb = 0;
  unsigned mic_count = 0;
  std::string default_mic = "none";
  std::optional<std::string> whisper_backend;
  std::optional<std::string> recording_mode;
  std::optional<std::string> gpu_vendor;
};

// Never fails; what cannot be read keeps the default above. whisper_backend and recording_mode
// stay absent: the caller fills what it knows.
SystemCapabilities collect();
// The same, from explicit /proc texts (tests).
void fill_from_proc(SystemCapabilities& caps, const std::string& cpuinfo, const std::string& meminfo);

// "cpu={} ({} cores), ram_mb={}, …" — available memory is not part of it.
std::string fingerprint(const SystemCapabilities& caps);
// The fuller text sent with the "system_capabilities" event (includes the available memory).
std::string details(const SystemCapabilities& caps);

// False only when "system_caps_last" holds exactly this fingerprint; otherwise tries to store it.
bool fingerprint_changed(const SystemCapabilities& caps);
bool fingerprint_changed_in(const SystemCapabilities& caps, const std::optional<std::filesystem::path>& local_root);

}  // namespace system_caps
