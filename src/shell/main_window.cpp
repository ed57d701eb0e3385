/*
 * Keeps the process-wide presenter and hooks the desktop shell installs, each in a function-local
 * static guarded by one mutex. Each entry point copies what it needs under the lock and calls it
 * outside, so a hook may call a setter without deadlocking. Empty presenter or hooks make the
 * calls do nothing.
 */
#include "shell/main_window.hpp"

#include <mutex>

namespace shell {

namespace {
std::mutex& slot_mutex() {
  static std::mutex m;
  return m;
}
MainWindowPresenter& presenter_slot() {
  static MainWindowPresenter p;
  return p;
}
MainWindowHooks& hooks_slot() {
  static MainWindowHooks h;
  return h;
}
MainWindowHooks hooks() {
  std::lock_guard lock(slot_mutex());
  return hooks_slot();
}
}  // namespace

void set_main_window_presenter(MainWindowPresenter presenter) {
  std::lock_guard lock(slot_mutex());
  presenter_slot() = std::move(presenter);
}

void set_main_window_hooks(MainWindowHooks h) {
  std::lock_guard lock(slot_mutex());
  hooks_slot() = std::move(h);
}

void show_main_window(const AppHandle& app) {
  MainWindowPresenter p;
  {
    std::lock_guard lock(slot_mutex());
    p = presenter_slot();
  }
  if (p) p(app);
}

bool install_main_window_handler(const AppHandle& app) {
  auto h = hooks();
  if (!h.route_close_requests) return false;
  // Returns what the hook returns; the handler captures the AppHandle by copy since it runs on
  // later close requests.
  return h.route_close_requests([app] { on_main_window_close_requested(app); });
}

void hide_main_window(const AppHandle&) {
  if (auto h = hooks(); h.hide) h.hide();
}

void on_main_window_close_requested(const AppHandle& app) {
  // Once update_installing is set, a close ends the process with status 0 (or does nothing without
  // a shell); otherwise the window hides and the app keeps running.
  if (app.state().update_installing.load()) {
    if (app.shell) app.shell->exit(0);
    return;
  }
  hide_main_window(app);
}

void hide_to_tray(const AppHandle& app) { hide_main_window(app); }

void show_main_view(const AppHandle& app, const std::string& view) {
  show_main_window(app);
  // The window is shown first, then the page is told which view to display.
  app.emit("navigate-view", view);
}

}  // namespace shell
