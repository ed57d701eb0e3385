#pragma once
// Clean-up applied to every Whisper transcription: leading punctuation goes, and a text that is
// nothing but a known hallucinated phrase (thanks, sign-offs, subtitle credits) counts as empty.
#include <array>
#include <string>
#include <string_view>

namespace whisper::engine {

// The phrases, lower-cased as full Unicode lower-casing produces them, each compared whole.
extern const std::array<std::string_view, 49> HALLUCINATION_PHRASES;

// Removes the leading-punctuation patterns (each pattern once, in table order, every repeat of it),
// then trims white space at both ends.
std::string strip_leading_punctuation(std::string_view text);

// True when the lower-cased text, stripped of white space and . , ! 、 。 ！ ， at both ends,
// equals one of HALLUCINATION_PHRASES.
bool is_hallucination(std::string_view text);

// Trims Unicode white space at both ends.
std::string trim_whitespace(std::string_view text);

}  // namespace whisper::engine
