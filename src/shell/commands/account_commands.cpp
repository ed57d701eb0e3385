// Rows of the account and cloud commands, and the two token bodies written with their commands.
#include <optional>
#include <string>

#include "account/account_token.hpp"
#include "claim/claim_link.hpp"
#include "claim/claim_request.hpp"
#include "claim/signin.hpp"
#include "cloud/cloud_commands.hpp"
#include "keyring/keyring.hpp"
#include "providers/api_keys.hpp"
#include "logging/logger.hpp"
#include "telemetry/onboarding_step.hpp"
#include "shell/commands/command_groups.hpp"

namespace shell::commands {

namespace {

// The stored token replaces the one in memory; without a stored one, memory stays as it is.
std::optional<std::string> restore_user_token_from_keyring(const AppHandle& app) {
  // Reads the token kept in the system keyring under "user_token"; an empty answer tells the page
  // that no stored token was found.
  auto stored = keyring::keyring_get("user_token");
  if (!stored) return std::nullopt;
  app.state().user_token.set(*stored);
  // The log line records only that a restore happened, not the token itself.
  logging::get("sayloom_lib::claim")->info("[Claim] Restored user_token from keyring into in-memory state");
  return stored;
}

// Answers with the token held in memory rather than a yes/no flag, so the page sees the value
// itself.
std::optional<std::string> get_user_token_status(const AppHandle& app) { return app.state().user_token.get(); }

}  // namespace

// Each row pairs the command name the page invokes with its body and the names of the arguments
// the page sends; an empty list means the command takes no arguments from the page.
void register_account_commands(CommandTable& t) {
  t.add("restore_user_token_from_keyring", bind_body(&restore_user_token_from_keyring, {}));
  t.add("get_user_token_status", bind_body(&get_user_token_status, {}));
  t.add("set_provider_api_key", bind_body(&providers::set_provider_api_key, {"provider", "apiKey"}));
  t.add("get_provider_has_key", bind_body(&providers::get_provider_has_key, {"provider"}));
  t.add("delete_provider_api_key", bind_body(&providers::delete_provider_api_key, {"provider"}));
  // The sign-in rows each take a "nonce" argument from the page, while the claim row takes a token
  // and a setup code instead.
  t.add("get_signin_url", bind_body(&claim::get_signin_url, {"nonce"}));
  t.add("open_signin_browser", bind_body(&claim::open_signin_browser, {"nonce"}));
  t.add("poll_claim_by_nonce", bind_body(&claim::poll_claim_by_nonce, {"nonce"}));
  t.add("claim_user_token", bind_body(&claim::claim_user_token, {"token", "setupCode"}));
  t.add("sign_out", bind_body(&account::sign_out, {}));
  t.add("switch_account", bind_body(&account::switch_account, {}));
  t.add("disconnect_account", bind_body(&account::switch_account, {}));
  t.add("log_onboarding_step", bind_body(&telemetry::log_onboarding_step, {"step", "details"}));
  t.add("get_modes", bind_body(&cloud::get_modes, {}));
  // Four arguments reach the processing body: the raw text, the mode, and the chosen LLM provider
  // and model.
  t.add("send_for_processing", bind_body(&cloud::send_for_processing, {"rawText", "mode", "llmProvider", "llmModel"}));
  t.add("submit_beta_feedback",
        bind_body(&cloud::submit_beta_feedback, {"email", "name", "category", "subject", "description"}));
}

}  // namespace shell::commands
