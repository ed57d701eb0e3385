/*
 * Keeps secrets in a map keyed by the (service, entry) pair, so one entry name under two services
 * holds two separate secrets. Every call holds mutex_ for the whole of its map access, and get and
 * remove give the same message when the pair is absent.
 */
#include "platform/credential_store.hpp"

namespace platform {

std::expected<std::string, std::string> MemoryCredentialStore::get(const std::string& service,
                                                                   const std::string& entry) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find({service, entry});
  if (it == entries_.end()) return std::unexpected(std::string("No matching entry found in secure storage"));
  return it->second;
}

std::expected<void, std::string> MemoryCredentialStore::set(const std::string& service, const std::string& entry,
                                                            const std::string& secret) {
  std::lock_guard lock(mutex_);
  // Overwrites any secret already stored for the pair, so set never fails.
  entries_[{service, entry}] = secret;
  return {};
}

std::expected<void, std::string> MemoryCredentialStore::remove(const std::string& service, const std::string& entry) {
  std::lock_guard lock(mutex_);
  if (entries_.erase({service, entry}) == 0)
    return std::unexpected(std::string("No matching entry found in secure storage"));
  return {};
}

}  // namespace platform
