#pragma once
// The only way the application touches the credential store: one entry per secret under the
// service "com.sayloom.app" ("user_token", "openai_api_key", "anthropic_api_key").
#include <memory>
#include <optional>
#include <string>

#include "platform/credential_store.hpp"

namespace keyring {

inline constexpr const char* kService = "com.sayloom.app";

// Every failure, a missing entry included, reads as no secret.
std::optional<std::string> keyring_get(const std::string& entry);
// Success, or the store's error text.
std::expected<void, std::string> keyring_set(const std::string& entry, const std::string& secret);
// Every failure is ignored.
void keyring_delete(const std::string& entry);

// The process-wide store; the Secret Service by default. Tests install a memory store.
void set_store(std::shared_ptr<platform::CredentialStore> store);
std::shared_ptr<platform::CredentialStore> store();

}  // namespace keyring
