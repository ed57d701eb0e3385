/*
 * Receives the shell's command calls, pill menu clicks and second-instance launches, and sends
 * each one to the command table, a main-window view, or claim-link handling.
 */
#include "shell/app_callbacks.hpp"

#include "claim/claim_link.hpp"
#include "claim/link_tasks.hpp"
#include "logging/logger.hpp"
#include "shell/command_args.hpp"
#include "shell/command_table.hpp"
#include "shell/main_window.hpp"

namespace shell {

namespace {
const logging::Target log{"sayloom_lib"};
constexpr std::string_view kClaimLinkPrefix = "sayloom://";
}  // namespace

void invoke_handler(const AppHandle& app, CommandCall call) {
  if (dispatch(command_table(), app, call)) return;
  // An unknown command name is answered with error text rather than left without a reply.
  call.reply(std::unexpected(command_not_found_text(call.name)));
}

void handle_menu_event(const AppHandle& app, const std::string& menu_id) {
  // Both "pill_record" and "pill_show" open the record view. Menu ids that are not listed here are
  // ignored.
  if (menu_id == "pill_record" || menu_id == "pill_show") {
    show_main_view(app, "record");
  } else if (menu_id == "pill_settings") {
    show_main_view(app, "settings");
  } else if (menu_id == "pill_quit") {
    log()->info("Pill menu: Quit");
    if (app.shell) app.shell->exit(0);
  }
}

void on_second_instance(const AppHandle& app, const std::vector<std::string>& args, const std::string&) {
  log()->info("[SingleInstance] Second instance launched with {} arg(s)", args.size());
  for (const auto& arg : args) {
    // Every argument with the link prefix whose token parses is handed to the claim routine, so
    // more than one can be processed.
    if (!arg.starts_with(kClaimLinkPrefix)) continue;
    if (auto token = claim::parse_claim_token(arg)) {
      log()->info("[SingleInstance] Found claim token in args");
      claim::single_instance_claim(app, std::move(*token));
    }
  }
  // The main window is shown even when no claim link was found.
  show_main_window(app);
}

}  // namespace shell
