#pragma once
// The tray icon's look while a recording runs.
#include "shell/shell.hpp"

namespace tray {

// The recording look (true) or the idle look (false); nothing when there is no tray icon.
void set_tray_recording(const shell::AppHandle& app, bool recording);

}  // namespace tray
