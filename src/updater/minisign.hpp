#pragma once
// minisign signatures checked with libsodium. A public-key file is an untrusted comment line and
// the key line (Base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key). A signature file
// is an untrusted comment line, the signature line (Base64 of the algorithm, "Ed" over the bytes
// themselves or "ED" over their BLAKE2b-512 hash, the key id and the 64-byte signature), the
// trusted comment line and the global signature over signature ‖ trusted comment.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the bytes
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

template <typename T>
using Checked = std::expected<T, std::string>;

// From the text of the files, and from the Base64 of that text (the forms the configuration and
// the update feed carry).
Checked<PublicKey> parse_public_key(std::string_view file_text);
Checked<PublicKey> decode_public_key(std::string_view base64_of_file);
Checked<Signature> parse_signature(std::string_view file_text);
Checked<Signature> decode_signature(std::string_view base64_of_file);

// The key id as minisign prints it ("584D103714B1428D").
std::string key_id_text(const KeyId& id);

// Incremental check of one message: feed its bytes in order, then finish. The key id is compared
// first, then the signature over the bytes, then the global signature; finish answers the
// trusted comment. Neither form keeps the message: "ED" hashes it with BLAKE2b-512, "Ed" feeds
// it to the SHA-512 of Ed25519's verification as it arrives.
class Verifier {
public:
  Verifier(const PublicKey& key, const Signature& sig);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  void update(std::string_view bytes);
  Checked<std::string> finish();

private:
  struct State;
  PublicKey key_;
  Signature sig_;
  std::unique_ptr<State> hash_;
};

// The whole message at once.
Checked<std::string> verify(const PublicKey& key, const Signature& sig, std::string_view message);

}  // namespace minisign
