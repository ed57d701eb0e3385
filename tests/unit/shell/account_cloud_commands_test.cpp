// The account, key and cloud rows of the real command table: argument keys, answers, error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "cloud/backend_url.hpp"
#include "keyring/keyring.hpp"
#include "shell/command_table.hpp"
#include "support/log_capture.hpp"
#include "support/command_call.hpp"
#include "support/test_app.hpp"

using nlohmann::json;
using shell::Answer;
using testing_support::call_command;

namespace {

// Each test gets an in-memory credential store and a backend address on port 1 of the loopback
// host, so cloud requests get a network error instead of reaching a server. TearDown undoes both
// so other tests see neither.
struct Commands : ::testing::Test {
  testing_support::TestApp app;
  void SetUp() override {
    keyring::set_store(std::make_shared<platform::MemoryCredentialStore>());
    ::setenv(cloud::kBackendUrlVar, "http://127.0.0.1:1", 1);
  }
  void TearDown() override {
    keyring::set_store(nullptr);
    ::unsetenv(cloud::kBackendUrlVar);
  }
};

}  // namespace

TEST_F(Commands, ProviderKeyRows) {
  // Captures log lines so the final loop can check the key text was never logged.
  testing_support::LogCapture logs;
  EXPECT_EQ(call_command(app, "set_provider_api_key", {{"provider", "openai"}, {"apiKey", "sk-ROW-SECRET"}}), Answer(json(nullptr)));
  EXPECT_EQ(call_command(app, "get_provider_has_key", {{"provider", "openai"}}), Answer(json(true)));
  EXPECT_EQ(call_command(app, "delete_provider_api_key", {{"provider", "openai"}}), Answer(json(nullptr)));
  EXPECT_EQ(call_command(app, "get_provider_has_key", {{"provider", "openai"}}), Answer(json(false)));
  // A provider without key storage gives an error, not false.
  EXPECT_EQ(call_command(app, "get_provider_has_key", {{"provider", "google"}}),
            Answer(std::unexpected(std::string("Provider error: No API key storage for provider: google"))));
  // A missing argument is refused by the layer before the body runs.
  EXPECT_FALSE(call_command(app, "set_provider_api_key", {{"provider", "openai"}}));
  // The refused set stored nothing, and the delete before it had already cleared the key.
  EXPECT_FALSE(keyring::keyring_get("openai_api_key"));
  for (const auto& line : logs.formatted()) EXPECT_EQ(line.find("ROW-SECRET"), std::string::npos) << line;
}

TEST_F(Commands, AccountRows) {
  // A null nonce counts as absent. A given nonce is appended as a query parameter, with the space
  // percent-encoded.
  EXPECT_EQ(call_command(app, "get_signin_url", json::object()), Answer(json("http://127.0.0.1:1/auth/desktop")));
  EXPECT_EQ(call_command(app, "get_signin_url", {{"nonce", nullptr}}), Answer(json("http://127.0.0.1:1/auth/desktop")));
  EXPECT_EQ(call_command(app, "get_signin_url", {{"nonce", "n 1"}}), Answer(json("http://127.0.0.1:1/auth/desktop?nonce=n%201")));

  ASSERT_TRUE(keyring::keyring_set("user_token", "stored"));
  app.state().user_token.set("stored");
  // sign_out forgets only the in-memory token and keeps the stored one, whereas disconnect_account
  // clears both.
  EXPECT_EQ(call_command(app, "sign_out", json::object()), Answer(json(nullptr)));
  EXPECT_EQ(app.state().user_token.get(), std::nullopt);
  EXPECT_EQ(keyring::keyring_get("user_token"), "stored");
  app.state().user_token.set("stored");
  EXPECT_EQ(call_command(app, "disconnect_account", json::object()), Answer(json(nullptr)));
  EXPECT_EQ(keyring::keyring_get("user_token"), std::nullopt);
  EXPECT_EQ(app.state().user_token.get(), std::nullopt);

  EXPECT_EQ(call_command(app, "claim_user_token", json::object()),
            Answer(std::unexpected(std::string("Auth error: Token or setup code is required"))));
  EXPECT_EQ(call_command(app, "poll_claim_by_nonce", {{"nonce", "short"}}),
            Answer(std::unexpected(std::string("Auth error: nonce is too short"))));
}

TEST_F(Commands, CloudRowsRunAsTasks) {
  const auto not_signed_in =
      Answer(std::unexpected(std::string("Cloud error: Not authenticated — please sign in to your Sayloom account")));
  // Rows that need an account fail with the not-authenticated text before any request. Feedback
  // needs no account, so it reaches the network and fails there.
  EXPECT_EQ(call_command(app, "send_for_processing", {{"rawText", "t"}, {"mode", "m"}, {"llmProvider", ""}, {"llmModel", ""}}),
            not_signed_in);
  EXPECT_EQ(call_command(app, "get_modes", json::object()), not_signed_in);
  auto fb = call_command(app, "submit_beta_feedback",
                 {{"email", ""}, {"name", ""}, {"category", ""}, {"subject", ""}, {"description", ""}});
  ASSERT_FALSE(fb);
  EXPECT_TRUE(fb.error().starts_with("Cloud error: Network error: ")) << fb.error();
}
