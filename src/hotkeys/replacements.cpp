#include "hotkeys/replacements.hpp"

#include <unicode/regex.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>
#include <optional>
#include <string>

namespace hotkeys {

namespace {

// ICU gives the meanings the rules need: \s is White_Space and ^/$ are the ends of the whole text.
// ICU's own \b steps over format characters as if they were not there; here every character
// counts: Join_Control is a word character, every other format character (a soft hyphen, a
// direction mark) is not, so the boundary is spelt out over the word characters themselves.
constexpr const char* kWordChar = "[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]";
const std::string kWordBoundary = std::string("(?:(?<=") + kWordChar + ")(?!" + kWordChar + ")|(?<!" + kWordChar +
                                  ")(?=" + kWordChar + "))";

std::unique_ptr<icu::RegexPattern> compile(const std::string& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error;
  std::unique_ptr<icu::RegexPattern> p(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parse_error, status));
  if (U_FAILURE(status)) return nullptr;
  return p;
}

bool whole_utterance_matches(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
  if (U_FAILURE(status)) return false;
  const bool found = m->find(status);
  return U_SUCCESS(status) && found;
}

// Replaces every non-overlapping match, left to right, by the literal replacement text.
icu::UnicodeString replace_all_literal(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                                       const icu::UnicodeString& replacement) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
  if (U_FAILURE(status)) return text;
  icu::UnicodeString out;
  int32_t copied_to = 0;
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t start = m->start(status);
    const int32_t end = m->end(status);
    if (U_FAILURE(status)) break;
    out.append(text, copied_to, start - copied_to);
    out.append(replacement);
    copied_to = end;
  }
  out.append(text, copied_to, text.length() - copied_to);
  return out;
}

std::string to_utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string escape_for_pattern(const std::string& phrase) {
  std::string out;
  out.reserve(phrase.size() * 2);
  for (unsigned char c : phrase) {
    // Backslash before any ASCII character that is not a letter or digit makes it literal;
    // letters and digits (and every non-ASCII byte) already match themselves.
    const bool ascii_alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c < 0x80 && !ascii_alnum) {
      if (c < 0x20 || c == 0x7f) {
        static const char* hex = "0123456789abcdef";
        out += "\\x{";
        out += hex[c >> 4];
        out += hex[c & 15];
        out += "}";
        continue;
      }
      out += '\\';
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string case_insensitive_literal(const std::string& phrase) {
  // ICU's case-insensitive mode folds literals fully (so "ß" would match "SS"); matching is meant to
  // follow simple case folding, so each character becomes the set of its single-character case
  // variants and the pattern is compiled case-sensitively.
  std::string out;
  int32_t i = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(phrase.data());
  const auto len = static_cast<int32_t>(phrase.size());
  while (i < len) {
    const int32_t start = i;
    UChar32 cp;
    U8_NEXT(bytes, i, len, cp);
    if (cp < 0) {
      out += "\\x{fffd}";
      continue;
    }
    icu::UnicodeSet variants(cp, cp);
    variants.closeOver(USET_CASE_INSENSITIVE);
    variants.removeAllStrings();
    if (variants.size() <= 1) {
      out += escape_for_pattern(phrase.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      continue;
    }
    icu::UnicodeString set_pattern;
    variants.toPattern(set_pattern, true);
    out += to_utf8(set_pattern);
  }
  return out;
}

std::string apply_replacements(const std::string& text, const std::vector<settings::DictionaryReplacement>& rules) {
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);

  // An empty phrase would match every utterance of blanks and every word boundary: skip it.
  for (const auto& rule : rules) {
    if (rule.from.empty()) continue;
    auto p = compile("^\\s*" + case_insensitive_literal(rule.from) + "\\s*[.!?,]?\\s*$");
    if (p && whole_utterance_matches(*p, input)) return rule.to;
  }

  icu::UnicodeString result = input;
  for (const auto& rule : rules) {
    if (rule.from.empty()) continue;
    auto p = compile(kWordBoundary + case_insensitive_literal(rule.from) + kWordBoundary);
    if (!p) continue;
    result = replace_all_literal(*p, result, icu::UnicodeString::fromUTF8(rule.to));
  }
  return to_utf8(result);
}

}  // namespace hotkeys
