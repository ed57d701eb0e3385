#pragma once
#include <cstddef>
#include <string>

namespace hotkeys {
// Words of a transcript: pieces between white space, each CJK character a word of its own,
// runs of other letters and digits one word, punctuation and symbols none.
std::size_t count_words(const std::string& text);
// The text without leading and trailing Unicode white space.
std::string trim_unicode(const std::string& text);
}  // namespace hotkeys
