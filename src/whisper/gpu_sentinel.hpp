#pragma once
// A marker file that exists exactly while GPU work runs. A native fault in the GPU backend ends the
// process without a trace; the file left behind lets the next start count the crash.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "state/app_state.hpp"

namespace whisper::engine {

inline constexpr const char* kGpuSentinelName = "gpu_inference_active";

// "<local data>/com.sayloom.app/gpu_inference_active"; none without a local data folder.
std::optional<std::filesystem::path> gpu_sentinel_path();
// Writes the single byte "1" in place (the data folder is not created). Failures are only logged.
void write_gpu_sentinel();
// Removes the file when it exists. Failures are only logged.
void clear_gpu_sentinel();

// The cached engine's GPU state as the pages see it; none while no engine is cached.
struct GpuStatus {
  bool gpu_enabled = false;
  std::optional<std::string> backend;
  bool flash_attn = false;
  bool operator==(const GpuStatus&) const = default;
};
std::optional<GpuStatus> gpu_status(const state::AppState& st);
void to_json(nlohmann::ordered_json& j, const GpuStatus& s);

}  // namespace whisper::engine
