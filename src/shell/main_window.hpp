#pragma once
// The main window's start-up hooks: its close handler (close to tray) and hiding it for "--silent".
#include "shell/shell.hpp"

namespace shell {
// Installs on_main_window_event when the window "main" exists; false when it does not.
bool install_main_window_handler(const AppHandle& app);
// Hides "main" when it exists; failures are ignored.
void hide_main_window(const AppHandle& app);
}  // namespace shell
