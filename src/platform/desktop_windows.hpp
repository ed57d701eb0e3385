#pragma once
// Questions about the desktop's top-level windows and their processes, and bringing one back to the
// front. Window ids are the platform's handles widened to a signed pointer-sized integer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

using WindowId = std::intptr_t;

class DesktopWindows {
public:
  virtual ~DesktopWindows() = default;
  virtual std::optional<WindowId> foreground() = 0;
  // False when the window no longer exists (never raises an X error).
  virtual bool exists(WindowId w) = 0;
  // The owning process, 0 when unknown.
  virtual std::uint32_t pid_of(WindowId w) = 0;
  virtual std::optional<std::string> class_of(WindowId w) = 0;
  virtual std::optional<std::string> title_of(WindowId w) = 0;
  // Asks the window manager to activate the window (and falls back to a direct focus request).
  virtual void activate(WindowId w) = 0;
};

// The desktop's windows through the X server named by DISPLAY; null when there is none.
std::shared_ptr<DesktopWindows> x11_desktop_windows();

}  // namespace platform
