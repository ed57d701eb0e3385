#pragma once
// The user's own API keys for OpenAI and Anthropic: kept in the credential store, cached in
// memory for the process once used. A key's text never reaches the log.
#include <string>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace providers {

// "openai" -> "openai_api_key", "anthropic" -> "anthropic_api_key"; any other provider fails.
Result<std::string> keyring_entry(const std::string& provider);

// The cached key, else the stored one (then cached).
Result<std::string> get_api_key(const shell::AppHandle& app, const std::string& provider);

// Command bodies.
Result<bool> get_provider_has_key(const std::string& provider);
Result<void> set_provider_api_key(const shell::AppHandle& app, const std::string& provider, const std::string& api_key);
Result<void> delete_provider_api_key(const shell::AppHandle& app, const std::string& provider);

}  // namespace providers
