#include "cloud/backend_url.hpp"

#include <cstdlib>

namespace cloud {

namespace {
bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}
}  // namespace

std::string normalise_backend_url(std::string value) {
  while (!value.empty() && value.back() == '/') value.pop_back();
  if (value.size() >= 4 && value.compare(value.size() - 4, 4, "/api") == 0) value.resize(value.size() - 4);
  return value;
}

std::string backend_url() {
  const char* v = std::getenv(kBackendUrlVar);
  if (v && valid_utf8(v)) return normalise_backend_url(v);
  return normalise_backend_url(kBuiltInBackendUrl);
}

Result<CloudCredential> request_credential(const shell::AppHandle& app) {
  auto token = app.state().user_token.get();
  if (!token) return fail(AppError::cloud("Not authenticated — please sign in to your Sayloom account"));
  return CloudCredential{*token};
}

void attach_credential(net::HttpRequest& req, const CloudCredential& cred, const shell::AppHandle& app) {
  req.headers.emplace_back("X-User-Token", cred.token);
  if (auto mid = app.state().machine_id.get()) req.headers.emplace_back("X-Machine-Id", *mid);
}

}  // namespace cloud
