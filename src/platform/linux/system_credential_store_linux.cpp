#include "keyring/keyring.hpp"

namespace keyring {

// Until the Secret Service backend lands, secrets live in memory for the process's life only.
std::shared_ptr<platform::CredentialStore> make_system_store() {
  return std::make_shared<platform::MemoryCredentialStore>();
}

}  // namespace keyring
