#pragma once
// Loading and warming the Parakeet engine in the background and leaving it in the engine cache.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/app_error.hpp"
#include "parakeet/models_preload.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"

namespace parakeet::models {

// The blocking job: load with the GPU flag, then warm up (whose failure is only logged).
Result<std::shared_ptr<parakeet::engine::ParakeetEngine>> preload_blocking(const std::filesystem::path& model_dir,
                                                                          bool use_gpu);

// Stores a finished engine when the slot is empty and the engine generation is still the one noted
// when the preload started; an engine built under older settings is dropped. True when stored.
bool store_preloaded_engine(state::AppState& state, std::shared_ptr<parakeet::engine::ParakeetEngine> engine,
                            std::uint64_t started_generation);

// The background task: runs the job on the blocking pool, waits for it and stores its engine.
// `started_generation` is AppState.engine_generation read before the settings were copied.
void preload_task(const shell::AppHandle& app, std::filesystem::path model_dir, bool use_gpu,
                  std::uint64_t started_generation);

}  // namespace parakeet::models
