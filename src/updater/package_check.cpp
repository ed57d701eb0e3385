/*
 * Wraps the minisign Verifier for update packages. start reads the configured key and the feed's
 * signature and refuses a key-id mismatch before any byte is fed. update passes bytes through, and
 * finish checks the signatures, then that the signed version equals the offered one. Each refusal
 * starts with kSignatureFailedPrefix.
 */
#include "updater/package_check.hpp"

#include <fmt/format.h>

namespace updater {

namespace {
std::unexpected<std::string> refused(std::string_view why) {
  return std::unexpected(std::string(kSignatureFailedPrefix) + std::string(why));
}
}  // namespace

std::optional<std::string> trusted_comment_version(std::string_view comment) {
  constexpr std::string_view kField = "version:";
  // Example: "file:pkg.tar.gz version:1.2.3" yields "1.2.3". The first field starting with
  // "version:" wins, and a bare "version:" yields an empty string, not none.
  std::size_t i = 0;
  while (i < comment.size()) {
    while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < comment.size() && comment[end] != ' ' && comment[end] != '\t') ++end;
    const auto field = comment.substr(i, end - i);
    if (field.starts_with(kField)) return std::string(field.substr(kField.size()));
    i = end;
  }
  return std::nullopt;
}

Outcome<PackageCheck> PackageCheck::start(std::string_view public_key_base64, const Release& release) {
  if (public_key_base64.empty()) return refused("no update key is configured");
  auto key = minisign::decode_public_key(public_key_base64);
  if (!key) return refused(key.error());
  auto sig = minisign::decode_signature(release.signature);
  if (!sig) return refused(sig.error());
  if (sig->key_id != key->key_id)
    return refused(fmt::format("the signature was made with the key {}, not with the update key {}",
                               minisign::key_id_text(sig->key_id), minisign::key_id_text(key->key_id)));
  return PackageCheck(std::make_unique<minisign::Verifier>(*key, *sig), release.version);
}

Outcome<void> PackageCheck::finish() {
  auto comment = verifier_->finish();
  if (!comment) return refused(comment.error());
  const auto signed_version = trusted_comment_version(*comment);
  if (!signed_version) return refused("the signature names no version");
  const auto parsed = Version::parse(*signed_version);
  // Both sides are compared as Version::text() renders them, not as the raw field.
  if (!parsed || parsed->text() != offered_.text())
    return refused(fmt::format("the package is signed as version {}, but the feed offers {}", *signed_version,
                               offered_.text()));
  return {};
}

Outcome<void> check_package(std::string_view public_key_base64, const Release& release, std::string_view bytes) {
  auto check = PackageCheck::start(public_key_base64, release);
  if (!check) return std::unexpected(check.error());
  check->update(bytes);
  return check->finish();
}

}  // namespace updater
