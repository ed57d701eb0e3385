#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

void sodium_once() {
  static const int ready = sodium_init();
  (void)ready;
}

Checked<std::vector<std::uint8_t>> base64(std::string_view text) {
  sodium_once();
  std::vector<std::uint8_t> out(text.size());
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::unexpected(std::string("invalid Base64"));
  out.resize(len);
  return out;
}

// Lines without their ending ("\n" or "\r\n"); a last line may lack the ending.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  std::string s;
  for (auto it = id.rbegin(); it != id.rend(); ++it) s += fmt::format("{:02X}", *it);
  return s;
}

Checked<PublicKey> parse_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return std::unexpected(std::string("the public key is not a minisign public-key file"));
  auto raw = base64(lines[1]);
  if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return std::unexpected(std::string("the public key line is not an Ed25519 minisign key"));
  PublicKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.key.data(), raw->data() + 10, 32);
  return k;
}

Checked<PublicKey> decode_public_key(std::string_view b64) {
  auto text = base64(b64);
  if (!text) return std::unexpected(std::string("the public key is not Base64 text"));
  return parse_public_key(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

Checked<Signature> parse_signature(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected(std::string("the signature is not a minisign signature file"));
  auto raw = base64(lines[1]);
  if (!raw || raw->size() != 2 + 8 + 64 || (*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D'))
    return std::unexpected(std::string("the signature line is not an Ed25519 minisign signature"));
  auto global = base64(lines[3]);
  if (!global || global->size() != 64)
    return std::unexpected(std::string("the global signature line is not an Ed25519 signature"));
  Signature s;
  s.prehashed = (*raw)[1] == 'D';
  std::memcpy(s.key_id.data(), raw->data() + 2, 8);
  std::memcpy(s.signature.data(), raw->data() + 10, 64);
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(s.global_signature.data(), global->data(), 64);
  return s;
}

Checked<Signature> decode_signature(std::string_view b64) {
  auto text = base64(b64);
  if (!text) return std::unexpected(std::string("the signature is not Base64 text"));
  return parse_signature(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

struct Verifier::State {
  crypto_generichash_state hash;
};

Verifier::Verifier(const PublicKey& key, const Signature& sig) : key_(key), sig_(sig) {
  sodium_once();
  if (sig_.prehashed) {
    hash_ = std::make_unique<State>();
    crypto_generichash_init(&hash_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
  }
}

Verifier::~Verifier() = default;

void Verifier::update(std::string_view bytes) {
  if (hash_) crypto_generichash_update(&hash_->hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  else message_.append(bytes);
}

Checked<std::string> Verifier::finish() {
  if (sig_.key_id != key_.key_id)
    return std::unexpected(fmt::format("the signature was made with the key {}, not with the update key {}",
                                       key_id_text(sig_.key_id), key_id_text(key_.key_id)));
  int rc;
  if (hash_) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&hash_->hash, digest.data(), digest.size());
    rc = crypto_sign_verify_detached(sig_.signature.data(), digest.data(), digest.size(), key_.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig_.signature.data(), reinterpret_cast<const unsigned char*>(message_.data()),
                                     message_.size(), key_.key.data());
  }
  if (rc != 0) return std::unexpected(std::string("the signature does not match the downloaded bytes"));
  std::string global(sig_.signature.begin(), sig_.signature.end());
  global += sig_.trusted_comment;
  if (crypto_sign_verify_detached(sig_.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key_.key.data()) != 0)
    return std::unexpected(std::string("the trusted comment's signature does not verify"));
  return sig_.trusted_comment;
}

Checked<std::string> verify(const PublicKey& key, const Signature& sig, std::string_view message) {
  Verifier v(key, sig);
  v.update(message);
  return v.finish();
}

}  // namespace minisign
