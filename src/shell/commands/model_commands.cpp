// Rows of the model, engine and dictation commands (the pipeline command has its own file).
#include "shell/commands/command_groups.hpp"

namespace shell::commands {

void register_model_commands(CommandTable& t) {
  // Rows join here as their bodies land, e.g.
  //   t.add("set_whisper_model", bind_body(&whisper::models::set_whisper_model, {"modelType"}));
  (void)t;
}

}  // namespace shell::commands
