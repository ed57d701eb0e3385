#pragma once
// One register function per group of commands; each lives in its own file beside this one.
#include "shell/command_table.hpp"

namespace shell::commands {

void register_settings_commands(CommandTable& table);
void register_model_commands(CommandTable& table);
void register_account_commands(CommandTable& table);
void register_window_commands(CommandTable& table);
void register_pipeline_commands(CommandTable& table);
void register_audio_commands(CommandTable& table);

}  // namespace shell::commands
