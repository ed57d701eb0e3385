// The record view's "run_pipeline": one guarded dictation run whose result goes to the page.
#include "hotkeys/pipeline_guard.hpp"
#include "shell/commands/command_groups.hpp"

namespace shell::commands {

void register_pipeline_commands(CommandTable& t) { t.add("run_pipeline", bind_body(&hotkeys::run_pipeline_guarded, {})); }

}  // namespace shell::commands
