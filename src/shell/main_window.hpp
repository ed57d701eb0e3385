#pragma once
// The main window "main": its close handler (hide to the tray; end the process once an update
// installation has begun), hiding it, and bringing it forward (restore, show, focus) from any thread.
#include <functional>
#include <string>

#include "shell/shell.hpp"

namespace shell {
// Installs on_main_window_event when the window "main" exists; false when it does not.
bool install_main_window_handler(const AppHandle& app);
// Hides "main" when it exists; failures are ignored.
void hide_main_window(const AppHandle& app);
// A close request of "main": ends the process with status 0 after begin_update_install,
// otherwise hides the window and the application goes on in the tray.
void on_main_window_close_requested(const AppHandle& app);
// The commands "hide_to_tray" and "show_main_view".
void hide_to_tray(const AppHandle& app);
void show_main_view(const AppHandle& app, const std::string& view);

// The desktop shell installs the presenter; without one (headless runs) show_main_window does
// nothing. Failures are ignored.
using MainWindowPresenter = std::function<void(const AppHandle&)>;
void set_main_window_presenter(MainWindowPresenter presenter);
void show_main_window(const AppHandle& app);

// What the desktop shell does to its main window; empty members do nothing.
struct MainWindowHooks {
  std::function<void()> hide;
  // Sends the window's close requests to the handler instead of closing; false without a window.
  std::function<bool(std::function<void()> on_close)> route_close_requests;
};
void set_main_window_hooks(MainWindowHooks hooks);
}  // namespace shell
