#pragma once
// What the language and GPU setters need from the speech engines' model management, behind one
// replaceable table so the setters can be built and tested before (and apart from) the engines.
#include <functional>
#include <optional>

#include "core/app_error.hpp"
#include "settings/model_kinds.hpp"
#include "shell/shell.hpp"

namespace settings {

struct EngineHooks {
  // A downloaded multilingual model to stand in for an English-only one.
  std::function<std::optional<WhisperModelType>(WhisperModelType)> find_multilingual_fallback;
  // Selects the model, sets the model path, drops the cached engine and saves.
  std::function<Result<void>(const shell::AppHandle&, WhisperModelType)> set_whisper_model;
  // Whether the Parakeet model files are present.
  std::function<bool()> parakeet_is_downloaded;
  // Starts loading the Parakeet engine in the background; returns at once.
  std::function<void(const shell::AppHandle&)> parakeet_preload;
};

// The process-wide table; tests replace members.
EngineHooks& engine_hooks();
// The table wired to the engines of this build.
EngineHooks default_engine_hooks();

}  // namespace settings
