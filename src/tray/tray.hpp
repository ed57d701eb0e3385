#pragma once
// The tray icon "sayloom-tray" with its menu; built by the shell.
#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace tray {
// Success, or the shell's error when the menu or the icon cannot be built (fatal at start-up).
Result<void> create_tray(const shell::AppHandle& app);
// Switches the tray's tooltip and icon between recording and idle; nothing when there is no tray.
void set_tray_recording(const shell::AppHandle& app, bool recording);
}  // namespace tray
