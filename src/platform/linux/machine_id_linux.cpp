#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/machine_id.hpp"

namespace platform {

namespace {
// Fixed per application, so the identifier says nothing about the raw machine id to the backend.
constexpr std::string_view kSalt = "com.sayloom.app/machine-id/v1";

std::string first_line(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
  return line;
}
}  // namespace

std::string derive_machine_id(std::string_view identity) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx, identity.data(), identity.size());
  EVP_DigestUpdate(ctx, kSalt.data(), kSalt.size());
  EVP_DigestFinal_ex(ctx, md.data(), &len);
  EVP_MD_CTX_free(ctx);
  std::string out;
  out.reserve(64);
  for (unsigned i = 0; i < len; ++i) out += fmt::format("{:02x}", md[i]);
  return out;
}

std::string machine_id() {
  std::string identity = first_line("/etc/machine-id");
  if (identity.empty()) identity = first_line("/var/lib/dbus/machine-id");
  if (identity.empty()) {
    // No machine identity at all: the host name is the most stable thing left.
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) == 0) identity = std::string("host:") + host.data();
  }
  return derive_machine_id(identity);
}

}  // namespace platform
