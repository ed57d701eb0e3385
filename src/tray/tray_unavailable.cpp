// Stands in until the shell's tray lands: says plainly that there is no tray, and lets start-up go
// on without one instead of ending it.
#include "logging/logger.hpp"
#include "tray/tray.hpp"

namespace tray {
Result<void> create_tray(const shell::AppHandle&) {
  logging::get("sayloom_lib")->warn("[Setup] The system tray is not available in this build; starting without it");
  return {};
}
void set_tray_recording(const shell::AppHandle&, bool) {}
}  // namespace tray
