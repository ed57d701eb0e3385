#pragma once
// The tray icon "sayloom-tray" with its menu; built by the shell.
#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace tray {
// Success, or the shell's error when the menu or the icon cannot be built (fatal at start-up).
Result<void> create_tray(const shell::AppHandle& app);
}  // namespace tray
