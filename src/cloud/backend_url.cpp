/*
 * Works out the backend base address and attaches the account credential to requests.
 */
#include "cloud/backend_url.hpp"

#include <cstdlib>

#include "core/utf8.hpp"

namespace cloud {

std::string normalise_backend_url(std::string value) {
  while (!value.empty() && value.back() == '/') value.pop_back();
  if (value.size() >= 4 && value.compare(value.size() - 4, 4, "/api") == 0) value.resize(value.size() - 4);
  return value;
}

std::string backend_url() {
  const char* v = std::getenv(kBackendUrlVar);
  // An override that is not valid UTF-8 falls back to the built-in address.
  if (v && utf8::is_valid(v)) return normalise_backend_url(v);
  return normalise_backend_url(kBuiltInBackendUrl);
}

Result<CloudCredential> request_credential(const shell::AppHandle& app) {
  auto token = app.state().user_token.get();
  if (!token) return fail(AppError::cloud("Not authenticated — please sign in to your Sayloom account"));
  return CloudCredential{*token};
}

void attach_credential(net::HttpRequest& req, const CloudCredential& cred, const shell::AppHandle& app) {
  req.headers.emplace_back("X-User-Token", cred.token);
  // With no machine identifier held, only the token header is sent.
  if (auto mid = app.state().machine_id.get()) req.headers.emplace_back("X-Machine-Id", *mid);
}

}  // namespace cloud
