/*
 * UTF-8 helpers built on ICU. Trimming and counting walk code points forward or backward with
 * U8_NEXT and U8_PREV, and a malformed sequence (c < 0) stops a walk as if it were a non-matching
 * character. Lowercasing goes through an icu::UnicodeString.
 */
#include "parakeet-core/text_util.hpp"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace parakeet_core::text {

std::string trim(std::string_view s) {
  std::int32_t n = static_cast<std::int32_t>(s.size());
  std::int32_t begin = 0;
  while (begin < n) {
    std::int32_t i = begin;
    UChar32 c;
    // U8_NEXT moves i past one code point, and begin moves up only after a whitespace one, so
    // begin always lands on a code point boundary.
    U8_NEXT(s.data(), i, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = i;
  }
  std::int32_t end = n;
  while (end > begin) {
    std::int32_t i = end;
    UChar32 c;
    U8_PREV(s.data(), 0, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = i;
  }
  return std::string(s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string to_lower(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  // The root locale applies language-neutral case rules, so the result does not depend on the
  // process locale.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::size_t trailing_alphabetic(std::string_view s, char32_t* last_seen) {
  std::size_t count = 0;
  std::int32_t i = static_cast<std::int32_t>(s.size());
  while (i > 0) {
    UChar32 c;
    U8_PREV(s.data(), 0, i, c);
    if (c < 0 || !u_isUAlphabetic(c)) break;
    // last_seen gets the final character of the string, the first one met when scanning backward,
    // and is left untouched when the count is 0. For example, "ab1cd" gives 2 with last_seen set
    // to 'd'.
    if (count == 0 && last_seen) *last_seen = static_cast<char32_t>(c);
    ++count;
  }
  return count;
}

// Repeated marks come off first, then spaces, so a mark that follows a space is kept.
std::string_view strip_word_mark(std::string_view s) {
  while (s.starts_with(kWordMark)) s.remove_prefix(kWordMark.size());
  while (s.starts_with(' ')) s.remove_prefix(1);
  return s;
}

}  // namespace parakeet_core::text
