// Until the model management of the speech engines lands: no model is known to be downloaded, so no
// switch is offered, and nothing can be selected or preloaded.
#include "logging/logger.hpp"
#include "settings/engine_hooks.hpp"

namespace settings {

EngineHooks default_engine_hooks() {
  EngineHooks h;
  h.find_multilingual_fallback = [](WhisperModelType) -> std::optional<WhisperModelType> { return std::nullopt; };
  h.set_whisper_model = [](const shell::AppHandle&, WhisperModelType) -> Result<void> {
    return fail(AppError::whisper("model selection is not available in this build"));
  };
  h.parakeet_is_downloaded = [] { return false; };
  h.parakeet_preload = [](const shell::AppHandle&) {
    logging::get("sayloom_lib::settings")->warn("[Settings] Parakeet preload is not available in this build");
  };
  return h;
}

}  // namespace settings
