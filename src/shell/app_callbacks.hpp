#pragma once
// The shell callbacks the run routine registers: commands, menu items and second launches.
#include "shell/shell.hpp"

namespace shell {

void invoke_handler(const AppHandle& app, CommandCall call);
void handle_menu_event(const AppHandle& app, const std::string& menu_id);
void on_second_instance(const AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace shell
