// Sign-out and account switch against the real Secret Service that scripts/lib/with-services.sh
// starts (a private, unlocked gnome-keyring).
#include <gtest/gtest.h>

#include <cstdlib>

#include "account/account_token.hpp"
#include "claim/claim_request.hpp"
#include "keyring/keyring.hpp"
#include "support/log_capture.hpp"
#include "support/services.hpp"
#include "support/test_app.hpp"

namespace {

// True only when both variables are set, as they are under the script's private service.
bool private_keyring() { return std::getenv("SAYLOOM_KEYRING_HOME") && std::getenv("DBUS_SESSION_BUS_ADDRESS"); }

// What the next start finds: start-up copies the stored token into a fresh state.
std::optional<std::string> token_after_restart() {
  testing_support::TestApp next;
  // A fresh app starts with no token in memory; only what the keyring still holds carries over to
  // it.
  if (auto stored = keyring::keyring_get("user_token")) next.state().user_token.set(*stored);
  return next.state().user_token.get();
}

class AccountToken : public ::testing::Test {
protected:
  testing_support::TestApp app;
  void SetUp() override {
    SAYLOOM_REQUIRE_SERVICE(private_keyring(), "private Secret Service (with-services.sh)");
    keyring::set_store(nullptr);  // the system store
    // Each test starts with the token stored through the claim path and also held in memory.
    keyring::keyring_delete("user_token");
    claim::save_user_token("acct-token");
    ASSERT_EQ(keyring::keyring_get("user_token"), "acct-token");
    app.state().user_token.set("acct-token");
  }
  // Removes the stored token so it does not carry into the next test.
  void TearDown() override { keyring::keyring_delete("user_token"); }
};

}  // namespace

TEST_F(AccountToken, SignOutForgetsOnlyThisRun) {
  testing_support::LogCapture logs;
  account::sign_out(app.handle());
  // A second sign-out, with memory already empty, still succeeds and logs the same line.
  account::sign_out(app.handle());
  EXPECT_EQ(app.state().user_token.get(), std::nullopt);
  EXPECT_EQ(keyring::keyring_get("user_token"), "acct-token");
  // The stored token survives, so a restart signs the user back in.
  EXPECT_EQ(token_after_restart(), "acct-token");
  EXPECT_EQ(logs.messages(),
            std::vector<std::string>(2, "[Auth] User-initiated sign-out: in-memory user_token cleared (keyring intact)"));
}

TEST_F(AccountToken, SwitchAccountForgetsEverywhere) {
  testing_support::LogCapture logs;
  // Clears the token from memory and from the keyring, so a restart finds none.
  account::switch_account(app.handle());
  EXPECT_EQ(app.state().user_token.get(), std::nullopt);
  EXPECT_EQ(keyring::keyring_get("user_token"), std::nullopt);
  EXPECT_EQ(token_after_restart(), std::nullopt);
  // Again with nothing stored: still fine, still logged.
  account::switch_account(app.handle());
  EXPECT_EQ(logs.messages(),
            std::vector<std::string>(2, "[Auth] User-initiated account switch: user_token cleared from keyring + memory"));
}
