/*
 * Measures a credential's fields in UTF-16 code units against the header's limits and builds the
 * error texts that the store backends share. check_credential_limits checks username, target,
 * comment and password in that order and returns the first refusal.
 */
#include "keyring/credential_limits.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace keyring {

std::string target_name(std::string_view service, std::string_view entry) {
  return fmt::format("{}.{}", entry, service);
}

std::optional<std::size_t> utf16_units(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto d = utf8::decode_at(s, i);
    if (!d.valid) return std::nullopt;
    // Code points from U+10000 take a surrogate pair: "é" counts 1, U+1F600 counts 2.
    units += d.code_point >= 0x10000 ? 2 : 1;
    i += d.length;
  }
  return units;
}

std::string too_long_text(std::string_view field, std::size_t limit) {
  return fmt::format("Attribute '{}' is longer than platform limit of {} chars", field, limit);
}
std::string unavailable_text(std::string_view detail) {
  return fmt::format("Couldn't access platform secure storage: {}", detail);
}
std::string failure_text(std::string_view detail) { return fmt::format("Platform secure storage failure: {}", detail); }

std::optional<std::string> check_credential_limits(std::string_view service, std::string_view entry,
                                                   std::string_view secret, std::string_view comment) {
  auto chars = [](std::string_view s) { return utf16_units(s); };
  const auto user = chars(entry);
  if (!user) return fmt::format("Attribute {} is invalid: {}", "username", "not valid UTF-8");
  if (*user > kMaxUserNameChars) return too_long_text("username", kMaxUserNameChars);
  const auto target = chars(target_name(service, entry));
  // Only a target or comment that decodes is measured; otherwise no refusal comes from this step.
  if (target && *target > kMaxTargetNameChars) return too_long_text("target", kMaxTargetNameChars);
  const auto note = chars(comment);
  if (note && *note > kMaxCommentChars) return too_long_text("comment", kMaxCommentChars);
  const auto units = utf16_units(secret);
  if (!units) return fmt::format("Attribute {} is invalid: {}", "password", "not valid UTF-8");
  // The secret is limited in bytes of UTF-16: 1280 units make 2560 bytes and pass, while 1281 make
  // 2562 and are refused.
  if (*units * 2 > kMaxSecretBytes) return too_long_text("password encoded as UTF-16", kMaxSecretBytes);
  return std::nullopt;
}

}  // namespace keyring
