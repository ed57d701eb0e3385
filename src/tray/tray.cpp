/*
 * Keeps the tray icon in step with the application. create_tray builds it through the backend the
 * shell installs, and set_tray_recording and follow_hotkey later change its tooltip and icon once
 * the tray exists. A flag held under a mutex records whether a recording is shown, so tooltip
 * updates from different threads cannot show the idle text during a recording. Clicks come back
 * through the handlers, which show the window, toggle recording on a runtime task, or exit.
 */
#include "tray/tray.hpp"

#include <mutex>

#include "audio/capture.hpp"
#include "logging/logger.hpp"
#include "platform/global_shortcuts.hpp"
#include "runtime/runtime.hpp"
#include "shell/main_window.hpp"
#include "state/guarded.hpp"

namespace tray {

namespace {

const logging::Target log{"sayloom_lib::tray"};

// This is a function-local static. tray_backend hands out a copy of the pointer, which keeps the
// backend alive through a call even if it is replaced meanwhile.
state::Guarded<std::shared_ptr<TrayBackend>>& backend_slot() {
  static state::Guarded<std::shared_ptr<TrayBackend>> b;
  return b;
}

// Whether the tray shows a recording. Held while a tooltip is chosen and requested, so that a
// hotkey change never puts the idle tooltip over a recording that started meanwhile.
struct Shown {
  std::mutex mutex;
  bool recording = false;
};
Shown& shown() {
  static Shown s;
  return s;
}

std::string configured_idle_tooltip(const shell::AppHandle& app) {
  // The hotkey is copied out under the settings' own guard before the text is built.
  return idle_tooltip(app.state().settings.with([](const settings::AppSettings& s) { return s.hotkey; }));
}
}  // namespace

std::string idle_tooltip(std::string_view hotkey) {
  // Example: a hotkey that spaced_hotkey renders as "Ctrl + Space" gives "Sayloom - Ctrl + Space
  // to record".
  return "Sayloom - " + platform::spaced_hotkey(hotkey) + " to record";
}

std::shared_ptr<TrayBackend> tray_backend() { return backend_slot().get(); }

void set_tray_backend(std::shared_ptr<TrayBackend> b) { backend_slot().set(std::move(b)); }

const std::vector<TrayMenuItem>& tray_menu_items() {
  static const std::vector<TrayMenuItem> items = {
      {"show", "Show Sayloom"}, {"toggle", "Start Recording"}, {"quit", "Quit Sayloom"}};
  return items;
}

Result<void> create_tray(const shell::AppHandle& app) {
  auto b = tray_backend();
  if (!b) {
    // Display-less runs have no shell to hold a tray; they go on without one.
    log()->warn("[Tray] No tray on this shell; starting without one");
    return {};
  }
  TraySpec spec;
  spec.id = kTrayId;
  spec.icon = tray_image(false);
  spec.tooltip = configured_idle_tooltip(app);
  spec.items = tray_menu_items();
  spec.on_menu = [app](const std::string& id) { on_tray_menu_event(app, id); };
  spec.on_icon = [app](const TrayClick& click) { on_tray_icon_event(app, click); };
  {
    std::lock_guard lock(shown().mutex);
    // A new tray starts idle, so the flag is reset before the build.
    shown().recording = false;
  }
  if (auto r = b->build(std::move(spec)); !r) return r;
  log()->info("System tray created");
  return {};
}

void set_tray_recording(const shell::AppHandle& app, bool recording) {
  auto b = tray_backend();
  if (!b || !b->has(kTrayId)) return;
  std::lock_guard lock(shown().mutex);
  shown().recording = recording;
  // The tooltip and the icon both change under the lock, so follow_hotkey cannot slip the idle
  // tooltip in between.
  b->set_tooltip(kTrayId, recording ? kRecordingTooltip : configured_idle_tooltip(app));
  b->set_icon(kTrayId, tray_image(recording));
}

void follow_hotkey(const shell::AppHandle& app) {
  auto b = tray_backend();
  if (!b || !b->has(kTrayId)) return;
  std::lock_guard lock(shown().mutex);
  if (!shown().recording) b->set_tooltip(kTrayId, configured_idle_tooltip(app));
}

void on_tray_icon_event(const shell::AppHandle& app, const TrayClick& click) {
  // Only the release of a left click acts. Presses and other buttons are ignored.
  if (click.button != MouseButton::Left || click.state != ButtonState::Released) return;
  log()->info("Tray: Left-click — show window");
  shell::show_main_window(app);
}

void on_tray_menu_event(const shell::AppHandle& app, const std::string& id) {
  if (id == "show") {
    log()->info("Tray: Show window");
    shell::show_main_window(app);
  } else if (id == "toggle") {
    log()->info("Tray: Toggle recording");
    // Recording is toggled on a runtime task, away from the thread the menu callback runs on.
    app.runtime->spawn([app] { toggle_recording_task(app); });
  } else if (id == "quit") {
    log()->info("Tray: Quit");
    if (app.shell) app.shell->exit(0);
  }
}

void toggle_recording_task(const shell::AppHandle& app) {
  // The choice follows the shared flag as read at this moment. The result of either call is
  // discarded.
  if (app.state().is_recording.load()) (void)audio::capture::stop_recording(app);
  else (void)audio::capture::start_recording(app);
}

}  // namespace tray
