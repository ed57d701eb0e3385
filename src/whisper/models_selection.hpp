#pragma once
// The active Whisper model: selecting one, naming the current one, and choosing a downloaded
// multilingual model to stand in for an English-only one.
#include <functional>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "settings/model_kinds.hpp"
#include "shell/shell.hpp"

namespace whisper::models {

// Command "set_whisper_model": the model must be downloaded (either folder). Invalidates the cached
// engine and advances the engine generation.
Result<void> set_whisper_model(const shell::AppHandle& app, WhisperModelType m);
// Command "get_current_model": the display name of the active model, or none.
std::optional<std::string> get_current_model(const shell::AppHandle& app);
// A downloaded multilingual replacement for m: its twin first, else the nearest size class.
std::optional<WhisperModelType> find_multilingual_fallback(WhisperModelType m);

// The rule behind find_multilingual_fallback, over any notion of "downloaded".
std::optional<WhisperModelType> choose_multilingual_fallback(WhisperModelType m,
                                                             const std::function<bool(WhisperModelType)>& downloaded);
int size_class(WhisperModelType m);
std::optional<WhisperModelType> multilingual_twin(WhisperModelType m);

}  // namespace whisper::models
