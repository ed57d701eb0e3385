#pragma once
// Hands an address to the system's handler for it (the browser for https links).
#include <memory>
#include <string>

#include "core/app_error.hpp"

namespace platform {

class UrlOpener {
public:
  virtual ~UrlOpener() = default;
  virtual Result<void> open(const std::string& url) = 0;
};

// The desktop's opener: starts xdg-open with the address as its one argument (no shell).
std::unique_ptr<UrlOpener> make_system_url_opener();

}  // namespace platform
