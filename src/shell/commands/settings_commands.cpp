// Rows of the settings commands, and the two bodies that are written with their commands.
#include "settings_actions/diagnostics.hpp"
#include "settings_actions/dictionary_settings.hpp"
#include "settings_actions/gpu_settings.hpp"
#include "settings_actions/hotkey_settings.hpp"
#include "settings_actions/language_settings.hpp"
#include "settings_actions/mode_settings.hpp"
#include "settings_actions/simple_settings.hpp"
#include "shell/commands/command_groups.hpp"
#include "system_caps/gpu_vendor.hpp"

namespace shell::commands {

namespace {

// True only when start-up switched GPU use off after repeated GPU crashes.
bool get_gpu_crash_recovery(const AppHandle& app) { return app.state().gpu_auto_disabled.load(); }
// Reads the voice flag straight from the shared atomic state, while the matching setter below goes
// through the settings body.
bool get_voice_enabled(const AppHandle& app) { return app.state().voice_enabled.load(); }

}  // namespace

// Most settings come as get/set pairs whose setter takes one argument; seven setters take their
// value under the key "enabled", and the others name the key after the setting, such as "mode",
// "style" or "language".
void register_settings_commands(CommandTable& t) {
  t.add("get_auto_paste", bind_body(&settings::get_auto_paste, {}));
  t.add("set_auto_paste", bind_body(&settings::set_auto_paste, {"enabled"}));
  t.add("get_hide_pill_when_idle", bind_body(&settings::get_hide_pill_when_idle, {}));
  t.add("set_hide_pill_when_idle", bind_body(&settings::set_hide_pill_when_idle, {"enabled"}));
  t.add("get_pill_idle_style", bind_body(&settings::get_pill_idle_style, {}));
  t.add("set_pill_idle_style", bind_body(&settings::set_pill_idle_style, {"style"}));
  t.add("get_live_typing", bind_body(&settings::get_live_typing, {}));
  t.add("set_live_typing", bind_body(&settings::set_live_typing, {"enabled"}));
  t.add("get_sound_cues", bind_body(&settings::get_sound_cues, {}));
  t.add("set_sound_cues", bind_body(&settings::set_sound_cues, {"enabled"}));
  t.add("get_active_provider", bind_body(&settings::get_active_provider, {}));
  t.add("set_active_provider", bind_body(&settings::set_active_provider, {"provider"}));
  t.add("get_processing_mode", bind_body(&settings::get_processing_mode, {}));
  t.add("set_processing_mode", bind_body(&settings::set_processing_mode, {"mode"}));
  t.add("get_recording_mode", bind_body(&settings::get_recording_mode, {}));
  t.add("set_recording_mode", bind_body(&settings::set_recording_mode, {"mode"}));
  t.add("get_hotkey", bind_body(&settings::get_hotkey, {}));
  t.add("set_hotkey", bind_body(&settings::set_hotkey, {"hotkey"}));
  // probe_hotkey takes the same "hotkey" argument as set_hotkey but is a command of its own, and
  // get_hotkey_failure has no setter.
  t.add("probe_hotkey", bind_body(&settings::probe_hotkey, {"hotkey"}));
  t.add("get_hotkey_failure", bind_body(&settings::get_hotkey_failure, {}));
  t.add("get_mode_hotkeys", bind_body(&settings::get_mode_hotkeys, {}));
  // Per-mode hotkeys are set one at a time, keyed by "modeId", and are read back by a single
  // command that takes no arguments.
  t.add("set_mode_hotkey", bind_body(&settings::set_mode_hotkey, {"modeId", "hotkey"}));
  t.add("get_language", bind_body(&settings::get_language, {}));
  t.add("set_language", bind_body(&settings::set_language, {"language"}));
  // Recent languages can only be read here; no row writes them directly.
  t.add("get_recent_languages", bind_body(&settings::get_recent_languages, {}));
  // Whisper and Parakeet keep separate GPU switches; the vendor and crash-recovery reads take no
  // arguments.
  t.add("get_use_gpu", bind_body(&settings::get_use_gpu, {}));
  t.add("set_use_gpu", bind_body(&settings::set_use_gpu, {"enabled"}));
  t.add("get_parakeet_use_gpu", bind_body(&settings::get_parakeet_use_gpu, {}));
  t.add("set_parakeet_use_gpu", bind_body(&settings::set_parakeet_use_gpu, {"enabled"}));
  t.add("get_gpu_vendor", bind_body(&system_caps::get_gpu_vendor, {}));
  t.add("get_gpu_crash_recovery", bind_body(&get_gpu_crash_recovery, {}));
  t.add("get_voice_enabled", bind_body(&get_voice_enabled, {}));
  t.add("set_voice_enabled", bind_body(&settings::set_voice_enabled, {"enabled"}));
  // Dictionary replacements and vocabulary are each sent as a single argument, under one key per
  // list.
  t.add("get_dictionary_replacements", bind_body(&settings::get_dictionary_replacements, {}));
  t.add("set_dictionary_replacements", bind_body(&settings::set_dictionary_replacements, {"replacements"}));
  t.add("get_dictionary_vocabulary", bind_body(&settings::get_dictionary_vocabulary, {}));
  t.add("set_dictionary_vocabulary", bind_body(&settings::set_dictionary_vocabulary, {"vocabulary"}));
  t.add("get_selected_audio_device", bind_body(&settings::get_selected_audio_device, {}));
  t.add("set_selected_audio_device", bind_body(&settings::set_selected_audio_device, {"deviceName"}));
  // Adding a custom mode takes only a name and a system prompt; update and delete address a mode
  // by its "id".
  t.add("get_custom_modes", bind_body(&settings::get_custom_modes, {}));
  t.add("add_custom_mode", bind_body(&settings::add_custom_mode, {"name", "systemPrompt"}));
  t.add("update_custom_mode", bind_body(&settings::update_custom_mode, {"id", "name", "systemPrompt"}));
  t.add("delete_custom_mode", bind_body(&settings::delete_custom_mode, {"id"}));
  // open_audio_settings and debug_update_check take no arguments from the page.
  t.add("open_audio_settings", bind_body(&settings::open_audio_settings, {}));
  t.add("debug_update_check", bind_body(&settings::debug_update_check, {}));
}

}  // namespace shell::commands
