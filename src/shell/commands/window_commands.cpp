// Rows of the shell's window, pill and update commands.
#include "pill/pill_window.hpp"
#include "shell/commands/command_groups.hpp"
#include "shell/main_window.hpp"

namespace shell::commands {

namespace {
// Once set, closing the main window ends the process; nothing resets it.
void begin_update_install(const AppHandle& app) { app.state().update_installing.exchange(true); }
}  // namespace

void register_window_commands(CommandTable& t) {
  t.add("begin_update_install", bind_body(&begin_update_install, {}));
  t.add("hide_to_tray", bind_body(&shell::hide_to_tray, {}));
  t.add("show_main_view", bind_body(&shell::show_main_view, {"view"}));
  t.add("pill_context_menu", bind_body(&pill::pill_context_menu, {}));
  t.add("set_pill_visible", bind_body(&pill::set_pill_visible, {"visible"}));
  t.add("set_pill_hit_rect", bind_body(&pill::set_pill_hit_rect, {"x", "y", "w", "h"}));
}

}  // namespace shell::commands
