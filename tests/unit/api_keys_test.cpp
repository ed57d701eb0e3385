/*
 * Unit tests for provider API-key storage, run against an in-memory credential store that each
 * test installs and removes around its own TestApp. They check which provider names have a keyring
 * entry, that keys are stored byte for byte and cached after the first read, how refused or lost
 * writes are reported, and that log lines never reveal a key.
 */
#include <gtest/gtest.h>

#include "keyring/keyring.hpp"
#include "providers/api_keys.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

namespace {

// A store that can be told to refuse writes or to lose what it was given.
class FlakyStore : public platform::MemoryCredentialStore {
public:
  // Makes set fail with "store is locked", which the provider's error text then carries.
  bool refuse_writes = false;
  bool forget_writes = false;
  std::expected<void, std::string> set(const std::string& service, const std::string& entry,
                                       const std::string& secret) override {
    if (refuse_writes) return std::unexpected(std::string("store is locked"));
    // Reports success without storing, so a read straight after the write finds nothing.
    if (forget_writes) return {};
    return MemoryCredentialStore::set(service, entry, secret);
  }
};

struct KeysTest : ::testing::Test {
  // Declared before app, so the store exists before the TestApp is built; SetUp then installs it
  // for the keyring calls.
  std::shared_ptr<FlakyStore> store = std::make_shared<FlakyStore>();
  testing_support::TestApp app;
  void SetUp() override { keyring::set_store(store); }
  // Clears the installed store so the next test starts without this one's entries.
  void TearDown() override { keyring::set_store(nullptr); }
};

}  // namespace

TEST_F(KeysTest, OnlyTwoProvidersHaveKeyStorage) {
  EXPECT_EQ(*providers::keyring_entry("openai"), "openai_api_key");
  EXPECT_EQ(*providers::keyring_entry("anthropic"), "anthropic_api_key");
  // Names match exactly: "OpenAI" differs from "openai" only in case and is still rejected, as are
  // an unknown provider and the empty string.
  for (const char* p : {"google", "OpenAI", "sayloom", ""}) {
    const std::string expected = std::string("Provider error: No API key storage for provider: ") + p;
    EXPECT_EQ(providers::set_provider_api_key(app.handle(), p, "k").error().display(), expected);
    EXPECT_EQ(providers::get_provider_has_key(p).error().display(), expected);
    EXPECT_EQ(providers::delete_provider_api_key(app.handle(), p).error().display(), expected);
    EXPECT_EQ(providers::get_api_key(app.handle(), p).error().display(), expected);
  }
}

TEST_F(KeysTest, StoreCacheAndDelete) {
  // The leading space and trailing tab check that nothing trims the key.
  const std::string key = " sk-secret-value-123\t";
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "openai", key));
  EXPECT_EQ(*keyring::keyring_get("openai_api_key"), key);  // stored exactly as given
  EXPECT_TRUE(*providers::get_provider_has_key("openai"));

  // Removed from the store by hand: the check follows the store, requests keep the cached key.
  keyring::keyring_delete("openai_api_key");
  EXPECT_FALSE(*providers::get_provider_has_key("openai"));
  EXPECT_EQ(*providers::get_api_key(app.handle(), "openai"), key);

  ASSERT_TRUE(providers::delete_provider_api_key(app.handle(), "openai"));
  EXPECT_EQ(providers::get_api_key(app.handle(), "openai").error().display(),
            "Provider error: No API key configured for openai. Add your key in Settings.");
  // Deleting what is not there succeeds.
  EXPECT_TRUE(providers::delete_provider_api_key(app.handle(), "anthropic"));
}

TEST_F(KeysTest, AStoredKeyIsReadOnceThenCached) {
  ASSERT_TRUE(keyring::keyring_set("anthropic_api_key", "from-store"));
  EXPECT_EQ(*providers::get_api_key(app.handle(), "anthropic"), "from-store");
  ASSERT_TRUE(keyring::keyring_set("anthropic_api_key", "changed-later"));
  // The store now holds another value, but the first read was cached.
  EXPECT_EQ(*providers::get_api_key(app.handle(), "anthropic"), "from-store");
}

TEST_F(KeysTest, RefusedWriteKeepsTheOlderCachedKey) {
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "openai", "old-key"));
  store->refuse_writes = true;
  EXPECT_EQ(providers::set_provider_api_key(app.handle(), "openai", "new-key").error().display(),
            "Provider error: Failed to store API key: store is locked");
  // The failed write leaves the cached key untouched.
  EXPECT_EQ(*providers::get_api_key(app.handle(), "openai"), "old-key");
}

TEST_F(KeysTest, LostWriteStillCachesAndLogsTheFailedCheck) {
  testing_support::LogCapture logs;
  store->forget_writes = true;
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "openai", "kept-in-memory"));
  // set still succeeds when the read-back finds nothing, and the key stays usable from memory.
  EXPECT_TRUE(logs.contains("[Providers] VERIFY FAILED after store: key not found"));
  EXPECT_EQ(*providers::get_api_key(app.handle(), "openai"), "kept-in-memory");
}

TEST_F(KeysTest, LogLinesNameEntriesButNeverAnyPartOfTheKey) {
  testing_support::LogCapture logs;
  const std::string key = "sk-TOPSECRET-abcdef";
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "openai", key));
  ASSERT_TRUE(providers::get_provider_has_key("openai"));
  ASSERT_TRUE(providers::delete_provider_api_key(app.handle(), "openai"));
  // ASSERT_TRUE tests only that the call succeeded; after the delete its value is false, as the
  // last expected line shows.
  ASSERT_TRUE(providers::get_provider_has_key("openai"));
  const std::vector<std::string> expected = {
      "[Providers] Storing key: user=openai_api_key",
      "[Providers] Stored API key for openai",
      "[Providers] Verified: key exists",
      "[Providers] Checking key: user=openai_api_key",
      "[Providers] Key exists for openai",
      "[Providers] Deleted API key for openai",
      "[Providers] Checking key: user=openai_api_key",
      "[Providers] No key found for openai",
  };
  EXPECT_EQ(logs.messages(), expected);
  for (const auto& line : logs.formatted()) {
    EXPECT_EQ(line.find("TOPSECRET"), std::string::npos) << line;
    // The key is 19 characters long, so no line may contain "19".
    EXPECT_EQ(line.find(std::to_string(key.size())), std::string::npos) << line;  // not even its length
    EXPECT_TRUE(line.starts_with("sayloom_lib::providers: ")) << line;
  }
}
