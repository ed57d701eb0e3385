#pragma once
// What the pill needs of the desktop shell: its one window "pill" and a pop-up menu on it. Every
// call may come from any thread; the shell does the window work on its main thread and answers
// none (or does nothing) when the window is missing or the query fails.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "pill/pill_rules.hpp"

namespace pill {

struct CursorPoint {
  double x = 0, y = 0;  // physical pixels of the virtual screen
};

struct PrimaryMonitor {
  double height = 0;  // physical pixels
  double scale = 1;
};

// One entry of a pop-up menu: an item with its id and label, or a separator (empty id).
struct MenuEntry {
  std::string id;
  std::string label;
};

// What one click-through pass reads, in one round trip to the main thread.
struct ClickThroughProbe {
  bool exists = false;
  std::optional<bool> visible;
  std::optional<CursorPoint> cursor;
  std::optional<PillPosition> outer_position;
  std::optional<double> scale;
};

class PillDesktop {
public:
  virtual ~PillDesktop() = default;
  // Builds "pill" with "pill.html": 300 x 80, transparent, undecorated, above others, never focused,
  // not in the taskbar or pager; shown or hidden.
  virtual Result<void> create_window(bool visible) = 0;
  virtual bool exists() = 0;
  virtual std::optional<bool> is_visible() = 0;
  virtual std::optional<bool> is_minimized() = 0;
  virtual std::optional<PillPosition> outer_position() = 0;
  virtual std::optional<std::vector<MonitorArea>> monitors() = 0;
  virtual std::optional<PrimaryMonitor> primary_monitor() = 0;
  virtual void move_to_physical(PillPosition p) = 0;
  virtual void move_to_logical(LogicalPoint p) = 0;
  virtual void unminimize() = 0;
  // Shows without activating, or hides.
  virtual void set_shown(bool shown) = 0;
  // Raises the window to the top of the always-on-top band without moving or activating it.
  virtual void raise_to_top() = 0;
  // Clicks reach the window only inside the capsule (CSS pixels); none: every click passes through.
  virtual void set_click_region(std::optional<PillHitRect> capsule) = 0;
  // Called on the main thread after every move of the window.
  virtual void on_moved(std::function<void()> handler) = 0;
  virtual ClickThroughProbe probe() = 0;
  // Whether the guard and click-through threads work on this desktop (stand-ins in tests say no).
  virtual bool runs_background_passes() const { return true; }
  // Pops the menu up at the cursor; the choice arrives through on_choice on the main thread.
  virtual void popup_menu(const std::vector<MenuEntry>& entries, std::function<void(const std::string& id)> on_choice) = 0;
};

// The shell installs its desktop; without one (headless runs) there is no pill window.
void set_pill_desktop(std::shared_ptr<PillDesktop> desktop);
std::shared_ptr<PillDesktop> pill_desktop();

}  // namespace pill
