/*
 * Declares the per-field getters and setters for the settings page. Setters return the save error,
 * or a settings error for a rejected value.
 */
#pragma once
// The simple getters and setters of the pages' settings view.
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace settings {

bool get_auto_paste(const shell::AppHandle& app);
bool get_live_typing(const shell::AppHandle& app);
bool get_sound_cues(const shell::AppHandle& app);
bool get_hide_pill_when_idle(const shell::AppHandle& app);
std::string get_pill_idle_style(const shell::AppHandle& app);
std::string get_recording_mode(const shell::AppHandle& app);
std::string get_active_provider(const shell::AppHandle& app);
std::string get_processing_mode(const shell::AppHandle& app);
std::optional<std::string> get_selected_audio_device(const shell::AppHandle& app);

// If the save fails, the new value stays in the in-memory settings while the error is returned.
Result<void> set_auto_paste(const shell::AppHandle& app, bool enabled);
Result<void> set_live_typing(const shell::AppHandle& app, bool enabled);
Result<void> set_sound_cues(const shell::AppHandle& app, bool enabled);
Result<void> set_hide_pill_when_idle(const shell::AppHandle& app, bool enabled);
// The style must be "orb" or "wordmark".
Result<void> set_pill_idle_style(const shell::AppHandle& app, const std::string& style);
// The mode must be "toggle" or "push_to_talk".
Result<void> set_recording_mode(const shell::AppHandle& app, const std::string& mode);
Result<void> set_active_provider(const shell::AppHandle& app, const std::string& provider);
Result<void> set_processing_mode(const shell::AppHandle& app, const std::string& mode);
// An empty optional selects the system default device.
Result<void> set_selected_audio_device(const shell::AppHandle& app, const std::optional<std::string>& device_name);
// Not saved: every start has voice enabled.
void set_voice_enabled(const shell::AppHandle& app, bool enabled);

}  // namespace settings
