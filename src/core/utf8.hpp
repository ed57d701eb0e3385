#pragma once
// The one UTF-8 codec of the code base: the checks of the readers of files and environment
// variables, the decoding of the texts that are typed, trimmed or measured, and the encoding of
// code points. (The engines' Unicode rules use ICU on top of this.)
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

// One code point read at a byte offset. A byte that starts no well-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF, a sequence cut short)
// reads as one byte of U+FFFD with valid false, so a decoder always moves on.
struct Decoded {
  std::size_t length = 1;
  char32_t code_point = 0xfffd;
  bool valid = false;
};
Decoded decode_at(std::string_view s, std::size_t i);

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view s);
// Appends the code point's UTF-8 form.
void append(std::string& out, std::uint32_t code_point);

// A byte of the form 10xxxxxx, which never starts a character.
inline bool is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }
// The characters of a text, counted by the bytes that are not continuation bytes.
std::size_t char_count(std::string_view s);

}  // namespace utf8
