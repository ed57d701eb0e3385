// Rows of the account and cloud commands, and the two token bodies written with their commands.
#include <optional>
#include <string>

#include "keyring/keyring.hpp"
#include "logging/logger.hpp"
#include "shell/commands/command_groups.hpp"

namespace shell::commands {

namespace {

// The stored token replaces the one in memory; without a stored one, memory stays as it is.
std::optional<std::string> restore_user_token_from_keyring(const AppHandle& app) {
  auto stored = keyring::keyring_get("user_token");
  if (!stored) return std::nullopt;
  app.state().user_token.set(*stored);
  logging::get("sayloom_lib::claim")->info("[Claim] Restored user_token from keyring into in-memory state");
  return stored;
}

std::optional<std::string> get_user_token_status(const AppHandle& app) { return app.state().user_token.get(); }

}  // namespace

void register_account_commands(CommandTable& t) {
  t.add("restore_user_token_from_keyring", bind_body(&restore_user_token_from_keyring, {}));
  t.add("get_user_token_status", bind_body(&get_user_token_status, {}));
}

}  // namespace shell::commands
