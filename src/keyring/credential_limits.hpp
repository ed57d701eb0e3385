#pragma once
// The limits every credential write is checked against before it reaches the store, and the
// store's error texts, shared by every backend so the pages see the same messages everywhere.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace keyring {

inline constexpr std::size_t kMaxUserNameChars = 513;
inline constexpr std::size_t kMaxTargetNameChars = 32767;
inline constexpr std::size_t kMaxCommentChars = 256;
inline constexpr std::size_t kMaxSecretBytes = 2560;  // 1280 UTF-16 code units

inline constexpr const char* kNoEntryText = "No matching entry found in secure storage";
inline constexpr const char* kNotUtf8Text = "Data is not UTF-8 encoded";

// "user_token.com.sayloom.app"
std::string target_name(std::string_view service, std::string_view entry);
// UTF-16 code units of a UTF-8 text; nothing when the text is not valid UTF-8.
std::optional<std::size_t> utf16_units(std::string_view utf8);

// The refusal text of the first field over its limit (or invalid), or nothing when the write may go on.
std::optional<std::string> check_credential_limits(std::string_view service, std::string_view entry,
                                                   std::string_view secret, std::string_view comment);

std::string too_long_text(std::string_view field, std::size_t limit);
std::string unavailable_text(std::string_view detail);  // "Couldn't access platform secure storage: {}"
std::string failure_text(std::string_view detail);      // "Platform secure storage failure: {}"

}  // namespace keyring
