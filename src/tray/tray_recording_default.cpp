// Stand-in until the desktop shell's tray lands: no tray icon exists, so there is nothing to switch.
// The shell's tray replaces this file.
#include "logging/logger.hpp"
#include "tray/tray.hpp"

namespace tray {

void set_tray_recording(const shell::AppHandle&, bool recording) {
  logging::get("sayloom_lib::tray")->debug("No tray icon to switch (recording: {})", recording);
}

}  // namespace tray
