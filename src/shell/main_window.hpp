#pragma once
// The main window's start-up hooks (its close handler, hiding it for "--silent") and bringing it
// forward (restore, show, focus) from any thread.
#include <functional>

#include "shell/shell.hpp"

namespace shell {
// Installs on_main_window_event when the window "main" exists; false when it does not.
bool install_main_window_handler(const AppHandle& app);
// Hides "main" when it exists; failures are ignored.
void hide_main_window(const AppHandle& app);

// The desktop shell installs the presenter; without one (headless runs) show_main_window does
// nothing. Failures are ignored.
using MainWindowPresenter = std::function<void(const AppHandle&)>;
void set_main_window_presenter(MainWindowPresenter presenter);
void show_main_window(const AppHandle& app);
}  // namespace shell
