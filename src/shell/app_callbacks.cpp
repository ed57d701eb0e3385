#include "shell/app_callbacks.hpp"

#include "logging/logger.hpp"
#include "shell/command_args.hpp"
#include "shell/command_table.hpp"

namespace shell {

void invoke_handler(const AppHandle& app, CommandCall call) {
  if (dispatch(command_table(), app, call)) return;
  call.reply(std::unexpected(command_not_found_text(call.name)));
}

void handle_menu_event(const AppHandle& app, const std::string& menu_id) {
  logging::get("sayloom_lib::shell")->debug("Menu event {}", menu_id);
}

void on_second_instance(const AppHandle& app, const std::vector<std::string>& args, const std::string& cwd) {
  logging::get("sayloom_lib")->info("[SingleInstance] Second instance launched with {} arg(s)", args.size());
}

}  // namespace shell
