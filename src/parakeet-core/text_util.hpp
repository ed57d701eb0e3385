#pragma once
// Small UTF-8 helpers shared by the token text and grouping steps.
#include <string>
#include <string_view>

namespace parakeet_core::text {

// Trims Unicode White_Space at both ends.
std::string trim(std::string_view s);
std::string to_lower(std::string_view s);
// The number of Alphabetic characters at the end of s, stopping at the first that is not.
std::size_t trailing_alphabetic(std::string_view s, char32_t* last_seen = nullptr);
// Removes leading U+2581 marks, then leading spaces.
std::string_view strip_word_mark(std::string_view s);

inline constexpr std::string_view kWordMark = "\xE2\x96\x81";

}  // namespace parakeet_core::text
