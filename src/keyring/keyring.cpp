/*
 * Holds the process-wide credential store behind a mutex and forwards get, set and remove to it
 * under the fixed service name.
 */
#include "keyring/keyring.hpp"

#include <mutex>

namespace keyring {

namespace {
std::mutex& store_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<platform::CredentialStore>& store_slot() {
  static std::shared_ptr<platform::CredentialStore> s;
  return s;
}
}  // namespace

// Defined by the platform backend: the system's credential store.
std::shared_ptr<platform::CredentialStore> make_system_store();

void set_store(std::shared_ptr<platform::CredentialStore> s) {
  std::lock_guard lock(store_mutex());
  store_slot() = std::move(s);
}

std::shared_ptr<platform::CredentialStore> store() {
  std::lock_guard lock(store_mutex());
  // Created on first use unless set_store ran earlier; the returned copy keeps the store alive if
  // it is replaced later, and the call on it runs outside the lock.
  if (!store_slot()) store_slot() = make_system_store();
  return store_slot();
}

std::optional<std::string> keyring_get(const std::string& entry) {
  auto r = store()->get(kService, entry);
  if (!r) return std::nullopt;
  return *r;
}

std::expected<void, std::string> keyring_set(const std::string& entry, const std::string& secret) {
  return store()->set(kService, entry, secret);
}

void keyring_delete(const std::string& entry) { (void)store()->remove(kService, entry); }

}  // namespace keyring
