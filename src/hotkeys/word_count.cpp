/*
 * Counts words and trims white space in UTF-8 transcripts, decoding code points with ICU.
 * count_words keeps a pending flag for an open run of letters or digits and closes it at white
 * space, a CJK character or the end.
 */
#include "hotkeys/word_count.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace hotkeys {

namespace {
bool is_cjk(UChar32 c) {
  return (c >= 0x3040 && c <= 0x30ff) || (c >= 0x31f0 && c <= 0x31ff) || (c >= 0x3400 && c <= 0x4dbf) ||
         (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff66 && c <= 0xff9d) ||
         (c >= 0x20000 && c <= 0x2a6df);
}
bool is_word_char(UChar32 c) {
  const auto cat = u_charType(c);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER ||
         cat == U_OTHER_NUMBER;
}
}  // namespace

std::size_t count_words(const std::string& text) {
  std::size_t words = 0;
  bool pending = false;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < len) {
    UChar32 c;
    U8_NEXT(s, i, len, c);
    // Malformed bytes decode as negative and are treated as U+FFFD, which neither counts nor
    // closes a run.
    if (c < 0) c = 0xfffd;
    if (u_isUWhiteSpace(c)) {
      if (pending) ++words;
      pending = false;
    } else if (is_cjk(c)) {
      // A CJK character closes the pending run and counts itself, so "ab日" gives 2; punctuation
      // does neither, so "a,b" is one word.
      words += pending ? 2 : 1;
      pending = false;
    } else if (is_word_char(c)) {
      pending = true;
    }
  }
  if (pending) ++words;
  return words;
}

std::string trim_unicode(const std::string& text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  int32_t start = 0, end = len;
  while (start < len) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(s, next, len, c);
    // Trimming stops at the first malformed or non-space code point from either end, so invalid
    // bytes are kept.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  while (end > start) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(s, 0, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace hotkeys
