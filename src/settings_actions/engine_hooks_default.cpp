// The setters' view of the speech engines: Whisper's model selection and Parakeet's model check and
// preload.
#include "parakeet/models.hpp"
#include "parakeet/models_preload.hpp"
#include "settings_actions/engine_hooks.hpp"
#include "whisper/models_selection.hpp"

namespace settings {

EngineHooks default_engine_hooks() {
  EngineHooks h;
  h.find_multilingual_fallback = [](WhisperModelType m) { return whisper::models::find_multilingual_fallback(m); };
  h.set_whisper_model = [](const shell::AppHandle& app, WhisperModelType m) {
    return whisper::models::set_whisper_model(app, m);
  };
  h.parakeet_is_downloaded = [] { return parakeet::models::is_downloaded(); };
  h.parakeet_preload = [](const shell::AppHandle& app) { parakeet::models::preload_engine(app); };
  return h;
}

}  // namespace settings
