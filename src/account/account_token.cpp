/*
 * Two ways to drop the signed-in user: sign_out clears only the in-memory token, while
 * switch_account also deletes the keyring entry and then clears the in-memory token.
 */
#include "account/account_token.hpp"

#include "keyring/keyring.hpp"
#include "logging/logger.hpp"

namespace account {

void sign_out(const shell::AppHandle& app) {
  app.state().user_token.set(std::nullopt);
  logging::get("sayloom_lib")->info("[Auth] User-initiated sign-out: in-memory user_token cleared (keyring intact)");
}

void switch_account(const shell::AppHandle& app) {
  keyring::keyring_delete("user_token");
  app.state().user_token.set(std::nullopt);
  logging::get("sayloom_lib")->info("[Auth] User-initiated account switch: user_token cleared from keyring + memory");
}

}  // namespace account
