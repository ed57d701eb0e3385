// minisign files: the configured public key and the feed's signature (from the network, before
// any check), each as the file and as its Base64. A signature that reads is checked against a
// fixed key and message, fed whole and in pieces, and the legacy ("Ed") form also by libsodium's
// own check of the whole message: all must agree.
#include <sodium.h>

#include <string>

#include "fuzz_input.hpp"
#include "updater/minisign.hpp"

namespace {

constexpr std::string_view kPublicKey =
    "untrusted comment: minisign public key 542E7B9FAC06273C\n"
    "RWQ8Jwasn3suVGYW8vK5ZI1OFlIdcRbOg6XcnVG1liFJUcHxR0E3Q7p1\n";
constexpr std::string_view kMessage = "sayloom fuzz message\n";  // what the corpus' seeds sign

bool sodium_agrees(const minisign::PublicKey& key, const minisign::Signature& sig) {
  const auto* m = reinterpret_cast<const unsigned char*>(kMessage.data());
  if (crypto_sign_verify_detached(sig.signature.data(), m, kMessage.size(), key.key.data()) != 0) return false;
  std::string global(sig.signature.begin(), sig.signature.end());
  global += sig.trusted_comment;
  return crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                     global.size(), key.key.data()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const minisign::PublicKey key = *minisign::parse_public_key(kPublicKey);
  if (sodium_init() < 0) __builtin_trap();
  const std::string_view text = fuzz::as_text(data, size);
  (void)minisign::parse_public_key(text);
  (void)minisign::decode_public_key(text);
  (void)minisign::decode_signature(text);
  auto sig = minisign::parse_signature(text);
  if (!sig) return 0;
  sig->key_id = key.key_id;  // past the key id, on to the signature itself
  const auto whole = minisign::verify(key, *sig, kMessage);
  minisign::Verifier pieces(key, *sig);
  for (std::size_t i = 0; i < kMessage.size(); i += 3) pieces.update(kMessage.substr(i, 3));
  const auto fed = pieces.finish();
  if (whole.has_value() != fed.has_value()) __builtin_trap();
  if (!sig->prehashed && whole.has_value() != sodium_agrees(key, *sig)) __builtin_trap();
  return 0;
}
