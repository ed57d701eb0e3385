#pragma once
// The tray icon "sayloom-tray": its menu, its recording indication and its handlers. The icon
// itself is drawn by a backend of the desktop shell (StatusNotifier on Linux).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace tray {

inline constexpr const char* kTrayId = "sayloom-tray";
inline constexpr const char* kRecordingTooltip = "Sayloom \u2014 recording\u2026";
// "Sayloom - Ctrl + Shift + Space to record": the hotkey spaced as the status bar shows it.
std::string idle_tooltip(std::string_view hotkey);

// Raw 8-bit RGBA pixels, rows from the top.
struct TrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct TrayMenuItem {
  std::string id;
  std::string label;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Pressed, Released };
// A click on the icon itself (hovers, moves and double clicks are not passed on).
struct TrayClick {
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Released;
};

struct TraySpec {
  std::string id;
  TrayImage icon;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
  std::function<void(const std::string& item_id)> on_menu;  // main thread
  std::function<void(const TrayClick&)> on_icon;            // main thread
};

class TrayBackend {
public:
  virtual ~TrayBackend() = default;
  virtual Result<void> build(TraySpec spec) = 0;
  virtual bool has(const std::string& id) = 0;
  // Any thread; failures are ignored.
  virtual void set_tooltip(const std::string& id, const std::string& text) = 0;
  virtual void set_icon(const std::string& id, const TrayImage& image) = 0;
};

// The shell installs its backend; without one (headless runs) there is no tray.
void set_tray_backend(std::shared_ptr<TrayBackend> backend);
std::shared_ptr<TrayBackend> tray_backend();

// The menu items, in order.
const std::vector<TrayMenuItem>& tray_menu_items();
// The emblem on a transparent background, 512 x 512; with the red, white-ringed disc when recording.
const TrayImage& tray_image(bool recording);
TrayImage draw_emblem(int size, bool recording);

// The application's icon set, the idle emblem at each size: the files tools/make_icons writes for
// the desktop entry and the default icons of every window.
struct AppIconSize {
  int size;
  const char* file;
};
const std::vector<AppIconSize>& app_icon_sizes();

// Success, or the backend's error when the menu or the icon cannot be built (fatal at start-up).
Result<void> create_tray(const shell::AppHandle& app);
// Switches the tray's tooltip and icon between recording and idle; nothing when there is no tray.
void set_tray_recording(const shell::AppHandle& app, bool recording);
// Shows the configured hotkey in the idle tooltip (once the settings are loaded, and after every
// change of the hotkey); a recording's tooltip stays until the recording ends.
void follow_hotkey(const shell::AppHandle& app);
void on_tray_icon_event(const shell::AppHandle& app, const TrayClick& click);
void on_tray_menu_event(const shell::AppHandle& app, const std::string& item_id);
// Stops a running recording without any pipeline run (its samples are dropped), else starts one.
void toggle_recording_task(const shell::AppHandle& app);

}  // namespace tray
