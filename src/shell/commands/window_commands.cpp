// Rows of the shell's window, pill and update commands.
#include "shell/commands/command_groups.hpp"

namespace shell::commands {

namespace {
// Once set, closing the main window ends the process; nothing resets it.
void begin_update_install(const AppHandle& app) { app.state().update_installing.exchange(true); }
}  // namespace

void register_window_commands(CommandTable& t) { t.add("begin_update_install", bind_body(&begin_update_install, {})); }

}  // namespace shell::commands
