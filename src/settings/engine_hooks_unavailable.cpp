// Until the Whisper model management is wired here: no Whisper model can be selected as a fallback.
// The Parakeet entries are the real model check and preload.
#include "logging/logger.hpp"
#include "parakeet/models.hpp"
#include "parakeet/models_preload.hpp"
#include "settings/engine_hooks.hpp"

namespace settings {

EngineHooks default_engine_hooks() {
  EngineHooks h;
  h.find_multilingual_fallback = [](WhisperModelType) -> std::optional<WhisperModelType> { return std::nullopt; };
  h.set_whisper_model = [](const shell::AppHandle&, WhisperModelType) -> Result<void> {
    return fail(AppError::whisper("model selection is not available in this build"));
  };
  h.parakeet_is_downloaded = [] { return parakeet::models::is_downloaded(); };
  h.parakeet_preload = [](const shell::AppHandle& app) { parakeet::models::preload_engine(app); };
  return h;
}

}  // namespace settings
