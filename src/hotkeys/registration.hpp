#pragma once
// Start-up registration of the main dictation hotkey and the processing modes' hotkeys.
#include <cstdint>

#include "core/app_error.hpp"
#include "platform/global_shortcuts.hpp"
#include "shell/shell.hpp"

namespace hotkeys {

// Installs the global-shortcut facility, registers the "hotkey" setting and then the mode hotkeys.
// A hotkey held by another program, or one that no longer parses, is reported (log, event
// "hotkey-registration-failed", telemetry, AppState.hotkey_failure) and start-up goes on.
// Fails only when the facility cannot be installed.
Result<void> setup_global_hotkeys(const shell::AppHandle& app);

// Refills AppState.registered_mode_hotkeys from the "mode_hotkeys" setting; never fails.
void register_mode_hotkeys(const shell::AppHandle& app);

// Where every press and release of a registered shortcut goes (the dictation pipeline's handler).
void on_shortcut_event(const shell::AppHandle& app, std::uint32_t id, platform::ShortcutState state);

}  // namespace hotkeys
