/*
 * Reads minisign public-key and signature files, given as text or as Base64 of that text, and
 * checks a message against them with libsodium. Parsing splits the text into lines, decodes each
 * Base64 line and checks its length and algorithm bytes. A Verifier holds one hash state,
 * BLAKE2b-512 for "ED" or the SHA-512 of Ed25519 for "Ed". It is fed the message in order, then
 * finish compares key ids and checks the signature over the bytes and the global signature over
 * signature and trusted comment.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init runs only on the first call, through the thread-safe initialisation of a
// function-local static; its result is not consulted.
void sodium_once() {
  static const int ready = sodium_init();
  (void)ready;
}

// Base64 as minisign writes it: the standard alphabet, padded to whole groups of four. An empty
// or malformed line is refused here, before libsodium (which takes no empty buffer) sees it.
bool is_base64_text(std::string_view text) {
  // Example: "QQ==" passes (four characters, two of them padding), "Q=Q=" fails because a letter
  // follows padding, and "Q===" fails with three padding characters.
  if (text.empty() || text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                          c == '/';
    if (!alphabet || padding > 0) return false;
  }
  return padding <= 2;
}

Checked<std::vector<std::uint8_t>> base64(std::string_view text) {
  if (!is_base64_text(text)) return std::unexpected(std::string("invalid Base64"));
  sodium_once();
  // Each group of four characters yields at most three bytes, so "QQ==" gets a 3-byte buffer that
  // is shrunk to the 1 byte decoded.
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Requiring end to reach the text's end also refuses input that libsodium stopped decoding
  // early.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::unexpected(std::string("invalid Base64"));
  out.resize(len);
  return out;
}

// Ed25519's check of signature (R ‖ S) under key A, with the SHA-512 of R ‖ A ‖ message already
// fed: the same checks crypto_sign_verify_detached makes (S below the group order, R and A
// points of the main group), then [S]B = R + [k]A with k = SHA-512(R ‖ A ‖ message) mod L.
bool ed25519_streamed_verify(const std::array<std::uint8_t, 64>& sig, const std::array<std::uint8_t, 32>& key,
                             crypto_hash_sha512_state& hashed) {
  const unsigned char* r = sig.data();
  const unsigned char* s = sig.data() + 32;
  std::array<unsigned char, 64> wide{};
  // S is zero-extended to 64 bytes because the reduction takes 64. If reducing it mod L changes
  // it, S was not below the group order and the signature is refused.
  std::memcpy(wide.data(), s, 32);
  std::array<unsigned char, 32> reduced{};
  crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
  if (sodium_memcmp(reduced.data(), s, 32) != 0) return false;
  if (!crypto_core_ed25519_is_valid_point(r) || !crypto_core_ed25519_is_valid_point(key.data())) return false;
  std::array<unsigned char, crypto_hash_sha512_BYTES> digest{};
  // Finalising consumes the caller's SHA-512 state, so this check can run only once per state.
  crypto_hash_sha512_final(&hashed, digest.data());
  std::array<unsigned char, 32> k{}, sb{}, ka{}, sum{};
  crypto_core_ed25519_scalar_reduce(k.data(), digest.data());
  // The noclamp multiplications use S and k exactly as they are, as the verification equation
  // needs; any failing step refuses.
  if (crypto_scalarmult_ed25519_base_noclamp(sb.data(), s) != 0) return false;
  if (crypto_scalarmult_ed25519_noclamp(ka.data(), k.data(), key.data()) != 0) return false;
  if (crypto_core_ed25519_add(sum.data(), r, ka.data()) != 0) return false;
  return sodium_memcmp(sum.data(), sb.data(), 32) == 0;
}

// One Base64 line of a file, refused with "<what> is empty" or "<what> is not Base64 text".
Checked<std::vector<std::uint8_t>> base64_line(std::string_view line, std::string_view what) {
  // The empty case is caught here for its own message; base64 would refuse it too, but as "not
  // Base64 text".
  if (line.empty()) return std::unexpected(fmt::format("{} is empty", what));
  auto raw = base64(line);
  if (!raw) return std::unexpected(fmt::format("{} is not Base64 text", what));
  return raw;
}

// Lines without their ending ("\n" or "\r\n"); a last line may lack the ending.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  // Example: "a\r\nb\n" gives {"a", "b"}, since the loop stops once nothing is left, but "a\n\nb"
  // keeps the blank middle line, so an extra blank line changes the count the parsers require.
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
  // Bytes are printed from last to first, two upper-case hex digits each: the id 01 02 03 04 05 06
  // 07 08 reads "0807060504030201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) s += fmt::format("{:02X}", *it);
  return s;
}

Checked<PublicKey> parse_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  // Exactly two lines: a trailing blank line makes three and is refused. The text after the
  // untrusted prefix is not looked at.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return std::unexpected(std::string("the public key is not a minisign public-key file"));
  auto raw = base64_line(lines[1], "the public key line");
  if (!raw) return std::unexpected(raw.error());
  // The decoded key line is 42 bytes: "Ed" at 0–1, the key id at 2–9 and the Ed25519 key at 10–41.
  if (raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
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
  auto raw = base64_line(lines[1], "the signature line");
  if (!raw) return std::unexpected(raw.error());
  // 74 bytes: the algorithm at 0–1 ("Ed" or "ED"), the key id at 2–9 and the signature at 10–73.
  if (raw->size() != 2 + 8 + 64 || (*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D'))
    return std::unexpected(std::string("the signature line is not an Ed25519 minisign signature"));
  auto global = base64_line(lines[3], "the global signature line");
  if (!global) return std::unexpected(global.error());
  if (global->size() != 64)
    return std::unexpected(std::string("the global signature line is not an Ed25519 signature"));
  Signature s;
  s.prehashed = (*raw)[1] == 'D';
  std::memcpy(s.key_id.data(), raw->data() + 2, 8);
  std::memcpy(s.signature.data(), raw->data() + 10, 64);
  // Everything after the prefix is kept byte for byte, because the global signature covers exactly
  // this text.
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
  crypto_generichash_state blake2b;  // "ED"
  crypto_hash_sha512_state sha512;   // "Ed"
};

Verifier::Verifier(const PublicKey& key, const Signature& sig)
    : key_(key), sig_(sig), hash_(std::make_unique<State>()) {
  sodium_once();
  // For "Ed" the SHA-512 is primed with R, the signature's first 32 bytes, and then the key, so
  // update only appends the message. ed25519_streamed_verify then finds R ‖ A ‖ message hashed.
  // The "ED" BLAKE2b is unkeyed with a 64-byte output.
  if (sig_.prehashed) {
    crypto_generichash_init(&hash_->blake2b, nullptr, 0, crypto_generichash_BYTES_MAX);
  } else {
    crypto_hash_sha512_init(&hash_->sha512);
    crypto_hash_sha512_update(&hash_->sha512, sig_.signature.data(), 32);
    crypto_hash_sha512_update(&hash_->sha512, key_.key.data(), key_.key.size());
  }
}

Verifier::~Verifier() = default;

void Verifier::update(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (sig_.prehashed) crypto_generichash_update(&hash_->blake2b, data, bytes.size());
  else crypto_hash_sha512_update(&hash_->sha512, data, bytes.size());
}

Checked<std::string> Verifier::finish() {
  // Key ids are compared before any hash is finalised, so a mismatch is reported as such and not
  // as a bad signature.
  if (sig_.key_id != key_.key_id)
    return std::unexpected(fmt::format("the signature was made with the key {}, not with the update key {}",
                                       key_id_text(sig_.key_id), key_id_text(key_.key_id)));
  bool matches;
  if (sig_.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&hash_->blake2b, digest.data(), digest.size());
    // For "ED" the signed message is the 64-byte BLAKE2b digest, checked with libsodium's one-shot
    // detached verification.
    matches = crypto_sign_verify_detached(sig_.signature.data(), digest.data(), digest.size(), key_.key.data()) == 0;
  } else {
    matches = ed25519_streamed_verify(sig_.signature, key_.key, hash_->sha512);
  }
  if (!matches) return std::unexpected(std::string("the signature does not match the downloaded bytes"));
  // The global message is the 64 signature bytes followed by the trusted comment text, without the
  // algorithm or key id.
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
