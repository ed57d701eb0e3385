/*
 * Holds the fixed lists of command names and of those run asynchronously, the table that maps each
 * name to its handler, and dispatch, which routes one page call. The groups' register functions
 * fill the table, and each row must use a listed name, once; the application's own table is built
 * on first use. dispatch runs a synchronous row at once and replies on the calling thread, while
 * an asynchronous row runs as a runtime task whose answer is posted back to the main thread.
 */
#include "shell/command_table.hpp"

#include <algorithm>
#include <exception>

#include "logging/logger.hpp"
#include "runtime/runtime.hpp"
#include "shell/commands/command_groups.hpp"

namespace shell {

const std::array<std::string_view, 87> kCommandNames = {
    // settings
    "get_auto_paste", "set_auto_paste", "get_hide_pill_when_idle", "set_hide_pill_when_idle", "get_pill_idle_style",
    "set_pill_idle_style", "get_live_typing", "set_live_typing", "get_sound_cues", "set_sound_cues",
    "get_active_provider", "set_active_provider", "get_processing_mode", "set_processing_mode",
    "get_recording_mode", "set_recording_mode", "get_hotkey", "set_hotkey", "probe_hotkey", "get_hotkey_failure",
    "get_mode_hotkeys", "set_mode_hotkey", "get_language", "set_language", "get_recent_languages", "get_use_gpu",
    "set_use_gpu", "get_parakeet_use_gpu", "set_parakeet_use_gpu", "get_gpu_status", "get_gpu_vendor",
    "get_gpu_crash_recovery", "get_voice_enabled", "set_voice_enabled", "get_dictionary_replacements",
    "set_dictionary_replacements", "get_dictionary_vocabulary", "set_dictionary_vocabulary",
    "get_selected_audio_device", "set_selected_audio_device", "get_custom_modes", "add_custom_mode",
    "update_custom_mode", "delete_custom_mode", "open_audio_settings", "debug_update_check",
    // models, engines, dictation
    "get_available_models", "set_whisper_model", "get_current_model", "delete_model", "download_model",
    "get_available_parakeet_models", "delete_parakeet_model", "download_parakeet_model", "get_asr_engine",
    "set_asr_engine", "trigger_engine_preload", "trigger_parakeet_preload", "start_recording", "stop_recording",
    "register_hotkeys", "unregister_hotkeys", "get_audio_devices", "run_test_transcription", "run_pipeline",
    // account, cloud, shell
    "set_provider_api_key", "get_provider_has_key", "delete_provider_api_key", "get_signin_url",
    "open_signin_browser", "poll_claim_by_nonce", "claim_user_token", "restore_user_token_from_keyring",
    "get_user_token_status", "sign_out", "switch_account", "disconnect_account", "log_onboarding_step", "get_modes",
    "send_for_processing", "submit_beta_feedback", "hide_to_tray", "show_main_view", "pill_context_menu",
    "set_pill_visible", "set_pill_hit_rect", "begin_update_install"};

const std::array<std::string_view, 14> kAsyncCommands = {
    "download_model",         "download_parakeet_model", "trigger_engine_preload", "trigger_parakeet_preload",
    "run_test_transcription", "run_pipeline",            "open_audio_settings",    "debug_update_check",
    "get_modes",              "send_for_processing",     "submit_beta_feedback",   "claim_user_token",
    "open_signin_browser",    "poll_claim_by_nonce"};

bool is_known_command(std::string_view name) {
  return std::find(kCommandNames.begin(), kCommandNames.end(), name) != kCommandNames.end();
}

bool is_async_command(std::string_view name) {
  return std::find(kAsyncCommands.begin(), kAsyncCommands.end(), name) != kAsyncCommands.end();
}

// The kind is derived from the name here, so a row cannot choose it; "run_pipeline", for one,
// always becomes Async.
void CommandTable::add(std::string_view name, CommandHandler handler) {
  if (!is_known_command(name)) throw std::logic_error("not a command name: " + std::string(name));
  if (rows_.contains(name)) throw std::logic_error("second row for command " + std::string(name));
  CommandRow row{std::string(name), is_async_command(name) ? CommandKind::Async : CommandKind::Sync,
                 std::move(handler)};
  // Keyed by the row's own copy of the name; the transparent comparator lets find look up a
  // string_view without building a string.
  rows_.emplace(row.name, std::move(row));
}

const CommandRow* CommandTable::find(std::string_view name) const {
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

// Names come out in the map's sorted order, not in registration order.
std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, row] : rows_) out.push_back(name);
  return out;
}

void register_all_commands(CommandTable& table) {
  commands::register_settings_commands(table);
  commands::register_model_commands(table);
  commands::register_account_commands(table);
  commands::register_window_commands(table);
  commands::register_pipeline_commands(table);
  commands::register_audio_commands(table);
}

const CommandTable& command_table() {
  // An immediately invoked lambda lets the static be const and initialised once on first call; a
  // logic_error from a bad row propagates out of that call.
  static const CommandTable table = [] {
    CommandTable t;
    register_all_commands(t);
    return t;
  }();
  return table;
}

namespace {

// Runs one row; a body that throws still answers its call, so no page waits forever.
Answer run_row(const CommandRow& row, const AppHandle& app, const nlohmann::json& payload) {
  try {
    return row.handler(app, CommandArgs(row.name, payload));
  } catch (const std::exception& e) {
    // The exception is reported under the command's name, and the page receives only the generic
    // text below.
    runtime::report_failure(e.what(), "command " + row.name);
  } catch (...) {
    runtime::report_failure("unknown exception", "command " + row.name);
  }
  // Reached only after one of the catches above.
  return std::unexpected("Command " + row.name + " failed unexpectedly");
}

}  // namespace

bool dispatch(const CommandTable& table, const AppHandle& app, CommandCall& call) {
  const CommandRow* row = table.find(call.name);
  // An unknown name leaves the call untouched for the caller.
  if (!row) return false;
  // Names only: arguments and answers may carry the account token or API keys.
  logging::get("sayloom_lib::shell")->trace("Command {}", row->name);
  if (row->kind == CommandKind::Sync) {
    call.reply(run_row(*row, app, call.args));
    return true;
  }
  // The task holds the row by pointer, so the table must outlive it; app is copied and the call
  // moved into the task.
  app.runtime->spawn([row, app, call = std::move(call)]() mutable {
    Answer answer = run_row(*row, app, call.args);
    // Without a shell to post to, the reply is given straight from the runtime task's thread.
    if (!app.shell) {
      call.reply(std::move(answer));
      return;
    }
    // Only the reply and the answer move into the posted closure, so the reply itself runs on the
    // main thread.
    app.shell->post_to_main(
        [reply = std::move(call.reply), answer = std::move(answer)]() mutable { reply(std::move(answer)); });
  });
  return true;
}

}  // namespace shell
