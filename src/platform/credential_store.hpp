#pragma once
// The system's credential store: one entry per secret under one service name.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app_error.hpp"

namespace platform {

class CredentialStore {
public:
  virtual ~CredentialStore() = default;
  // The stored text; an error text for every failure, a missing entry included
  // ("No matching entry found in secure storage").
  virtual std::expected<std::string, std::string> get(const std::string& service, const std::string& entry) = 0;
  virtual std::expected<void, std::string> set(const std::string& service, const std::string& entry,
                                               const std::string& secret) = 0;
  virtual std::expected<void, std::string> remove(const std::string& service, const std::string& entry) = 0;
};

// Keeps secrets in memory only; for tests and for machines without a Secret Service.
class MemoryCredentialStore : public CredentialStore {
public:
  std::expected<std::string, std::string> get(const std::string& service, const std::string& entry) override;
  std::expected<void, std::string> set(const std::string& service, const std::string& entry,
                                       const std::string& secret) override;
  std::expected<void, std::string> remove(const std::string& service, const std::string& entry) override;

private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
};

}  // namespace platform
