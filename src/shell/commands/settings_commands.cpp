// Rows of the settings commands, and the two bodies that are written with their commands.
#include "shell/commands/command_groups.hpp"

namespace shell::commands {

namespace {
// True only when start-up switched GPU use off after repeated GPU crashes.
bool get_gpu_crash_recovery(const AppHandle& app) { return app.state().gpu_auto_disabled.load(); }
bool get_voice_enabled(const AppHandle& app) { return app.state().voice_enabled.load(); }
}  // namespace

void register_settings_commands(CommandTable& t) {
  t.add("get_gpu_crash_recovery", bind_body(&get_gpu_crash_recovery, {}));
  t.add("get_voice_enabled", bind_body(&get_voice_enabled, {}));
}

}  // namespace shell::commands
