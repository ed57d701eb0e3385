// The record view's "run_pipeline": one guarded dictation run whose result goes to the page.
#include "hotkeys/pipeline_guard.hpp"
#include "hotkeys/press_release.hpp"
#include "shell/commands/command_groups.hpp"

namespace shell::commands {

void register_pipeline_commands(CommandTable& t) {
  t.add("run_pipeline", bind_body(&hotkeys::run_pipeline_guarded, {}));
  t.add("register_hotkeys", bind_body(&hotkeys::register_hotkeys, {}));
  t.add("unregister_hotkeys", bind_body(&hotkeys::unregister_hotkeys, {}));
}

}  // namespace shell::commands
