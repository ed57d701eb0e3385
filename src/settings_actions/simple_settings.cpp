/*
 * Reads and writes the simple settings shown on the settings page. Each getter copies one field
 * under the settings lock. Each setter goes through patch_and_save, which patches, saves, and then
 * logs and sometimes emits an event. Setters for string values check them against a fixed set
 * before any patch is made, so a rejected value leaves the settings unchanged and unsaved.
 */
#include "settings_actions/simple_settings.hpp"

#include <fmt/format.h>

#include "settings_actions/setter.hpp"

namespace settings {

namespace {
// Returns a copy of the field taken inside the lock, so the caller never holds a reference into
// the shared settings.
template <typename F>
auto read(const shell::AppHandle& app, F field) {
  return app.state().settings.with([&](const AppSettings& s) { return field(s); });
}
// Spells booleans as "true" or "false" in the log lines.
const char* text_of(bool b) { return b ? "true" : "false"; }
}  // namespace

bool get_auto_paste(const shell::AppHandle& app) { return read(app, [](auto& s) { return s.auto_paste; }); }
bool get_live_typing(const shell::AppHandle& app) { return read(app, [](auto& s) { return s.live_typing; }); }
bool get_sound_cues(const shell::AppHandle& app) { return read(app, [](auto& s) { return s.sound_cues; }); }
bool get_hide_pill_when_idle(const shell::AppHandle& app) {
  return read(app, [](auto& s) { return s.hide_pill_when_idle; });
}
std::string get_pill_idle_style(const shell::AppHandle& app) {
  return read(app, [](auto& s) { return s.pill_idle_style; });
}
std::string get_recording_mode(const shell::AppHandle& app) {
  return read(app, [](auto& s) { return s.recording_mode; });
}
std::string get_active_provider(const shell::AppHandle& app) {
  return read(app, [](auto& s) { return s.active_provider; });
}
std::string get_processing_mode(const shell::AppHandle& app) {
  return read(app, [](auto& s) { return s.active_processing_mode; });
}
std::optional<std::string> get_selected_audio_device(const shell::AppHandle& app) {
  return read(app, [](auto& s) { return s.selected_device; });
}

Result<void> set_auto_paste(const shell::AppHandle& app, bool v) {
  return patch_and_save(app, [v](AppSettings& s) { s.auto_paste = v; },
                        fmt::format("[Settings] Auto-paste set to: {}", text_of(v)));
}
Result<void> set_live_typing(const shell::AppHandle& app, bool v) {
  return patch_and_save(app, [v](AppSettings& s) { s.live_typing = v; },
                        fmt::format("[Settings] Live typing set to: {}", text_of(v)));
}
Result<void> set_sound_cues(const shell::AppHandle& app, bool v) {
  // The "sound-cues-changed" event carries the new boolean and is only emitted after the save
  // succeeds.
  return patch_and_save(app, [v](AppSettings& s) { s.sound_cues = v; },
                        fmt::format("[Settings] Sound cues set to: {}", text_of(v)),
                        std::pair<std::string, nlohmann::json>{"sound-cues-changed", v});
}
Result<void> set_hide_pill_when_idle(const shell::AppHandle& app, bool v) {
  return patch_and_save(app, [v](AppSettings& s) { s.hide_pill_when_idle = v; },
                        fmt::format("[Settings] Hide pill when idle set to: {}", text_of(v)),
                        std::pair<std::string, nlohmann::json>{"hide-pill-when-idle-changed", v});
}
Result<void> set_pill_idle_style(const shell::AppHandle& app, const std::string& style) {
  // Only "orb" and "wordmark" are accepted; anything else returns a settings error before the
  // settings are touched.
  if (style != "orb" && style != "wordmark") return fail(AppError::settings("Unknown pill idle style: " + style));
  // Capturing by reference works because patch_and_save runs the patch before it returns.
  return patch_and_save(app, [&](AppSettings& s) { s.pill_idle_style = style; },
                        fmt::format("[Settings] Pill idle style set to: {}", style),
                        std::pair<std::string, nlohmann::json>{"pill-idle-style-changed", style});
}
Result<void> set_recording_mode(const shell::AppHandle& app, const std::string& mode) {
  // Only "toggle" and "push_to_talk" are accepted.
  if (mode != "toggle" && mode != "push_to_talk") return fail(AppError::settings("Invalid recording mode"));
  return patch_and_save(app, [&](AppSettings& s) { s.recording_mode = mode; },
                        fmt::format("[Settings] Recording mode set to: {}", mode));
}
Result<void> set_active_provider(const shell::AppHandle& app, const std::string& provider) {
  return patch_and_save(app, [&](AppSettings& s) { s.active_provider = provider; },
                        fmt::format("[Settings] Active provider set to: {}", provider));
}
Result<void> set_processing_mode(const shell::AppHandle& app, const std::string& mode) {
  return patch_and_save(app, [&](AppSettings& s) { s.active_processing_mode = mode; },
                        fmt::format("[Settings] Processing mode set to: {}", mode));
}
Result<void> set_selected_audio_device(const shell::AppHandle& app, const std::optional<std::string>& name) {
  // The device name is quoted in the log, and an empty optional is logged as the system default.
  const std::string shown = name ? fmt::format("\"{}\"", *name) : std::string("none (system default)");
  return patch_and_save(app, [&](AppSettings& s) { s.selected_device = name; },
                        fmt::format("[Settings] Selected audio device set to: {}", shown));
}
void set_voice_enabled(const shell::AppHandle& app, bool enabled) {
  // Voice enabled is an atomic flag outside the saved settings, so this call cannot fail and never
  // writes the file.
  app.state().voice_enabled.exchange(enabled);
  settings_log()->info("[Settings] Voice enabled set to: {}", text_of(enabled));
}

}  // namespace settings
