#pragma once
// Loads (and on the GPU warms) the Whisper engine in the background so the first dictation finds
// it in AppState.whisper_engine. One preload at a time (AppState.preload_in_flight).
#include <cstdint>
#include <memory>
#include <string>

#include "core/app_error.hpp"
#include "shell/shell.hpp"
#include "whisper/engine.hpp"

namespace whisper::models {

// Decides whether to preload and starts the task; returns at once. Also the body of
// "trigger_engine_preload".
void preload_engine(const shell::AppHandle& app);
// The background task: runs the blocking job and stores its engine, unless the slot was filled
// meanwhile or the engine generation moved on since `generation` was noted.
void preload_task(const shell::AppHandle& app, std::string model_path, bool use_gpu, std::uint64_t generation);
// The blocking job: sentinel around GPU work, load, warm-up.
Result<std::shared_ptr<engine::WhisperEngine>> preload_blocking(const std::string& model_path, bool use_gpu);

}  // namespace whisper::models
