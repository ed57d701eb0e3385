// Stands in until the shell's window handling lands: there is no main window to hook.
#include "logging/logger.hpp"
#include "shell/main_window.hpp"

namespace shell {
bool install_main_window_handler(const AppHandle&) {
  logging::get("sayloom_lib")->debug("[Setup] No main window in this build; close handler not installed");
  return false;
}
void hide_main_window(const AppHandle&) {
  logging::get("sayloom_lib")->debug("[Setup] No main window in this build; nothing to hide");
}
}  // namespace shell
