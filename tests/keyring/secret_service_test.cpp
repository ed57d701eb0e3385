// Against the real Secret Service that scripts/lib/with-services.sh starts (a private, unlocked
// gnome-keyring); never against a developer's own keyring.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "keyring/credential_limits.hpp"
#include "keyring/keyring.hpp"
#include "support/services.hpp"

namespace {

bool private_keyring() { return std::getenv("SAYLOOM_KEYRING_HOME") && std::getenv("DBUS_SESSION_BUS_ADDRESS"); }

// How many items the Secret Service holds for the entry, as its own command-line client sees them.
int items_for(const std::string& entry) {
  const std::string cmd = "secret-tool search --all service com.sayloom.app username " + entry + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  int count = 0;
  char line[4096];
  while (fgets(line, sizeof line, p))
    if (std::string(line).rfind("[/", 0) == 0) ++count;
  pclose(p);
  return count;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class SecretService : public ::testing::Test {
protected:
  void SetUp() override {
    SAYLOOM_REQUIRE_SERVICE(private_keyring(), "private Secret Service (with-services.sh)");
    keyring::set_store(nullptr);  // the system store
    for (const char* e : {"user_token", "openai_api_key", "anthropic_api_key"}) keyring::keyring_delete(e);
  }
};

TEST_F(SecretService, RoundTripReplacesAndDeletes) {
  EXPECT_FALSE(keyring::keyring_get("user_token").has_value());
  const std::string secret = "tøken-ключ-🔑 with spaces";
  ASSERT_TRUE(keyring::keyring_set("user_token", secret).has_value());
  EXPECT_EQ(keyring::keyring_get("user_token"), secret);
  ASSERT_TRUE(keyring::keyring_set("user_token", "second").has_value());
  EXPECT_EQ(keyring::keyring_get("user_token"), "second");
  EXPECT_EQ(items_for("user_token"), 1);
  // Entries are separate items.
  ASSERT_TRUE(keyring::keyring_set("openai_api_key", "sk-1").has_value());
  EXPECT_EQ(keyring::keyring_get("user_token"), "second");
  keyring::keyring_delete("user_token");
  EXPECT_FALSE(keyring::keyring_get("user_token").has_value());
  EXPECT_EQ(items_for("user_token"), 0);
  EXPECT_EQ(keyring::keyring_get("openai_api_key"), "sk-1");
  keyring::keyring_delete("user_token");  // a missing entry: no effect, no failure
}

TEST_F(SecretService, SecretLengthIsLimitedInUtf16Units) {
  const std::string too_long = "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
  ASSERT_TRUE(keyring::keyring_set("anthropic_api_key", std::string(1280, 'k')).has_value());
  EXPECT_EQ(keyring::keyring_get("anthropic_api_key"), std::string(1280, 'k'));
  auto r = keyring::keyring_set("anthropic_api_key", std::string(1281, 'k'));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), too_long);
  EXPECT_EQ(keyring::keyring_get("anthropic_api_key"), std::string(1280, 'k')) << "a refused write changes nothing";
  // Characters outside the basic plane count twice; three-byte ones once.
  EXPECT_TRUE(keyring::keyring_set("anthropic_api_key", repeat("🔑", 640)).has_value());
  EXPECT_EQ(keyring::keyring_set("anthropic_api_key", repeat("🔑", 641)).error(), too_long);
  EXPECT_TRUE(keyring::keyring_set("anthropic_api_key", repeat("€", 1280)).has_value());
}

TEST(SecretServiceUnavailable, ReadsAsNoSecretAndWritesReportTheStore) {
  // Point this process at a bus that is not there before the store is first used.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sayloom-bus", 1);
  keyring::set_store(nullptr);
  EXPECT_FALSE(keyring::keyring_get("user_token").has_value());
  auto r = keyring::keyring_set("user_token", "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("Couldn't access platform secure storage: ", 0), 0u) << r.error();
  keyring::keyring_delete("user_token");
}

}  // namespace
