#pragma once
// The backend base address and the account credential every account request carries.
#include <string>

#include "core/app_error.hpp"
#include "net/http.hpp"
#include "shell/shell.hpp"

namespace cloud {

inline constexpr const char* kBackendUrlVar = "SAYLOOM_BACKEND_URL";
// The built-in address of the backend web service (also the update feed's and the pages' service).
inline constexpr const char* kBuiltInBackendUrl = "https://app.sayloom.com";

// SAYLOOM_BACKEND_URL when set (even empty), else the built-in address; trailing "/" removed,
// then one trailing "/api". Read afresh on every call.
std::string backend_url();
// The pure rule behind backend_url, for a given override value.
std::string normalise_backend_url(std::string value);

struct CloudCredential {
  std::string token;
};

// The account token held now, or AppError::Cloud when none is held.
Result<CloudCredential> request_credential(const shell::AppHandle& app);
// Appends "X-User-Token" and then, when a machine identifier is held, "X-Machine-Id".
void attach_credential(net::HttpRequest& req, const CloudCredential& cred, const shell::AppHandle& app);

}  // namespace cloud
