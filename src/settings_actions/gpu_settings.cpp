#include "settings_actions/gpu_settings.hpp"

#include "settings_actions/engine_hooks.hpp"
#include "settings_actions/setter.hpp"

namespace settings {

// What is in effect, so the pages show the GPU as off while this process has switched it off.
bool get_use_gpu(const shell::AppHandle& app) { return app.state().whisper_gpu_now(); }

bool get_parakeet_use_gpu(const shell::AppHandle& app) {
  return app.state().settings.with([](const AppSettings& s) { return s.parakeet_use_gpu; });
}

Result<void> set_use_gpu(const shell::AppHandle& app, bool enabled) {
  auto& st = app.state();
  st.settings.with([&](AppSettings& s) { s.use_gpu = enabled; });
  // The user's own choice ends a switch-off for this process.
  st.gpu_disabled_this_session.store(false);
  // Generation first, then the slot: an engine put back after this is recognised as stale.
  st.engine_generation.fetch_add(1);
  st.whisper_engine.take();
  if (auto r = save_settings(app); !r) return r;
  settings_log()->info("[Settings] Whisper GPU acceleration set to: {} (whisper cache cleared)", enabled ? "true" : "false");
  return {};
}

Result<void> set_parakeet_use_gpu(const shell::AppHandle& app, bool enabled) {
  auto& st = app.state();
  st.settings.with([&](AppSettings& s) { s.parakeet_use_gpu = enabled; });
  st.engine_generation.fetch_add(1);
  st.parakeet_engine.take();
  const auto& hooks = engine_hooks();
  const bool reload = st.settings.with([&](const AppSettings& s) {
    return s.asr_engine == AsrEngineKind::Parakeet && hooks.parakeet_is_downloaded();
  });
  if (auto r = save_settings(app); !r) return r;
  settings_log()->info("[Settings] Parakeet GPU acceleration set to: {} (parakeet cache cleared)", enabled ? "true" : "false");
  if (reload) hooks.parakeet_preload(app);
  return {};
}

}  // namespace settings
