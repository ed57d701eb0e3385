/*
 * Maps a provider name to its keyring entry and reads keys through a per-process cache in the app
 * state before going to the keyring. The cache is kept in step when a key is stored or deleted,
 * and only entry names and provider names are logged.
 */
#include "providers/api_keys.hpp"

#include "keyring/keyring.hpp"
#include "logging/logger.hpp"

namespace providers {

namespace {
const logging::Target log{"sayloom_lib::providers"};
}  // namespace

// Only these two providers have an entry; every function below stops on this error before touching
// the cache or the keyring.
Result<std::string> keyring_entry(const std::string& provider) {
  if (provider == "openai") return std::string("openai_api_key");
  if (provider == "anthropic") return std::string("anthropic_api_key");
  return fail(AppError::provider("No API key storage for provider: " + provider));
}

Result<std::string> get_api_key(const shell::AppHandle& app, const std::string& provider) {
  auto cached = app.state().api_key_cache.with([&](const auto& cache) -> std::optional<std::string> {
    auto it = cache.find(provider);
    if (it == cache.end()) return std::nullopt;
    return it->second;
  });
  // A hit returns without reading the keyring. On a miss only a found key is cached, so a missing
  // key is looked up again on the next call.
  if (cached) return *cached;
  auto entry = keyring_entry(provider);
  if (!entry) return fail(entry.error());
  auto stored = keyring::keyring_get(*entry);
  if (!stored) return fail(AppError::provider("No API key configured for " + provider + ". Add your key in Settings."));
  app.state().api_key_cache.with([&](auto& cache) { cache[provider] = *stored; });
  return *stored;
}

// Reads the keyring directly on each call and never consults or fills the cache.
Result<bool> get_provider_has_key(const std::string& provider) {
  auto entry = keyring_entry(provider);
  if (!entry) return fail(entry.error());
  log()->info("[Providers] Checking key: user={}", *entry);
  if (!keyring::keyring_get(*entry)) {
    log()->info("[Providers] No key found for {}", provider);
    return false;
  }
  log()->info("[Providers] Key exists for {}", provider);
  return true;
}

Result<void> set_provider_api_key(const shell::AppHandle& app, const std::string& provider, const std::string& api_key) {
  auto entry = keyring_entry(provider);
  if (!entry) return fail(entry.error());
  log()->info("[Providers] Storing key: user={}", *entry);
  if (auto stored = keyring::keyring_set(*entry, api_key); !stored)
    return fail(AppError::provider("Failed to store API key: " + stored.error()));
  log()->info("[Providers] Stored API key for {}", provider);
  // Only whether the read-back matched is logged: not the key, nor its length or any part of it.
  auto back = keyring::keyring_get(*entry);
  if (!back) log()->error("[Providers] VERIFY FAILED after store: key not found");
  else if (*back != api_key) log()->error("[Providers] VERIFY FAILED after store: stored key differs");
  else log()->info("[Providers] Verified: key exists");
  // The cache takes the new key even when the read-back check above failed, so later get_api_key
  // calls use it without rereading the keyring.
  app.state().api_key_cache.with([&](auto& cache) { cache[provider] = api_key; });
  return {};
}

Result<void> delete_provider_api_key(const shell::AppHandle& app, const std::string& provider) {
  auto entry = keyring_entry(provider);
  if (!entry) return fail(entry.error());
  // The cache entry goes first, so the next get_api_key reads the keyring rather than returning
  // the deleted key.
  app.state().api_key_cache.with([&](auto& cache) { cache.erase(provider); });
  keyring::keyring_delete(*entry);
  log()->info("[Providers] Deleted API key for {}", provider);
  return {};
}

}  // namespace providers
