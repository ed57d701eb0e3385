/*
 * Scans JSON text byte by byte for the strict readers, throwing ReadError with the line and column
 * where a problem arose. The parse_* methods consume one token and build its value, while the
 * ignore_* methods check and skip a value. ObjectEntries and ArrayElements step through members
 * via member_start, which checks commas, and close checks the end bracket. After the top value,
 * end rejects anything but white space.
 */
#include "json/scanner.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "json/messages.hpp"

namespace json_read {

namespace {
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kOutOfRange = "number out of range";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string at(const Place& p) { return fmt::format(" at line {} column {}", p.line, p.column); }

std::string ReadError::text() const {
  if (line == 0) return message;
  return message + at(Place{line, column});
}

std::string Number::describe() const {
  switch (kind) {
    case Kind::Unsigned: return describe_unsigned(u);
    case Kind::Signed: return describe_signed(i);
    case Kind::Float: break;
  }
  return describe_float(f);
}

std::optional<unsigned char> Scanner::peek() const {
  if (index_ < text_.size()) return static_cast<unsigned char>(text_[index_]);
  return std::nullopt;
}

std::optional<unsigned char> Scanner::next() {
  auto c = peek();
  if (c) ++index_;
  return c;
}

// Skips only JSON's four white space bytes and returns the next byte without consuming it, or
// nullopt at the end.
std::optional<unsigned char> Scanner::skip_whitespace() {
  for (;;) {
    auto c = peek();
    if (c && (*c == ' ' || *c == '\n' || *c == '\t' || *c == '\r')) {
      eat();
      continue;
    }
    return c;
  }
}

ReadError Scanner::placed(std::string message, std::size_t at) const {
  const auto before = text_.substr(0, at);
  const auto nl = before.rfind('\n');
  const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
  std::size_t line = 1;
  for (std::size_t k = 0; k < line_start; ++k)
    if (text_[k] == '\n') ++line;
  return ReadError{std::move(message), line, at - line_start};
}

// Caches the position reached at placed_index_ so each call scans only the bytes read since the
// last one; if the index has moved back, the cache starts over.
Place Scanner::place() const {
  if (index_ < placed_index_) {
    placed_index_ = 0;
    placed_ = Place{};
  }
  for (; placed_index_ < index_; ++placed_index_) {
    if (text_[placed_index_] == '\n') {
      ++placed_.line;
      placed_.column = 0;
    } else {
      ++placed_.column;
    }
  }
  return placed_;
}

ReadError Scanner::error(std::string message) const { return placed(std::move(message), index_); }
ReadError Scanner::peek_error(std::string message) const {
  // Places the error one byte past the index, at the byte just peeked, but never past the end of
  // the text.
  return placed(std::move(message), std::min(text_.size(), index_ + 1));
}
// Only an error without a position gets one, at the current index; an error that is already placed
// keeps its own.
void Scanner::place(ReadError& e) const {
  if (e.line == 0) e = error(std::move(e.message));
}

void Scanner::skip_to_escape() {
  while (index_ < text_.size()) {
    const auto c = static_cast<unsigned char>(text_[index_]);
    if (c == '"' || c == '\\' || c < 0x20) return;
    ++index_;
  }
}

// Copies plain runs in bulk and decodes escapes one at a time. The decoded string is checked for
// valid UTF-8 only at the closing quote, so raw invalid bytes fail there.
std::string Scanner::parse_string() {
  std::string out;
  for (;;) {
    const std::size_t start = index_;
    skip_to_escape();
    out.append(text_.substr(start, index_ - start));
    if (index_ == text_.size()) throw error(kEofString);
    const auto c = static_cast<unsigned char>(text_[index_]);
    ++index_;
    if (c == '"') {
      if (!utf8::is_valid(out)) throw error("invalid unicode code point");
      return out;
    }
    if (c != '\\') throw error("control character (\\u0000-\\u001F) found while parsing a string");
    parse_escape(out);
  }
}

void Scanner::parse_escape(std::string& out) {
  const auto c = next();
  if (!c) throw error(kEofString);
  switch (*c) {
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case '/': out += '/'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'u': parse_unicode_escape(out); break;
    default: throw error("invalid escape");
  }
}

std::uint32_t Scanner::decode_hex_escape() {
  // With fewer than four bytes left, the index jumps to the end, so the end-of-string error is
  // placed there.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    throw error(kEofString);
  }
  std::uint32_t n = 0;
  bool ok = true;
  // All four bytes are read before failing, so a bad digit is reported after the whole escape.
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(static_cast<unsigned char>(text_[index_ + k]));
    ok = ok && h >= 0;
    n = (n << 4) | static_cast<std::uint32_t>(h < 0 ? 0 : h);
  }
  index_ += 4;
  if (!ok) throw error("invalid escape");
  return n;
}

void Scanner::parse_unicode_escape(std::string& out) {
  const std::uint32_t n = decode_hex_escape();
  // 0xD800–0xDBFF opens a surrogate pair, 0xDC00–0xDFFF on its own is rejected, and any other
  // value is one code point.
  if (n >= 0xdc00 && n <= 0xdfff) throw error("lone leading surrogate in hex escape");
  if (n < 0xd800 || n > 0xdbff) {
    utf8::append(out, n);
    return;
  }
  // A leading surrogate: its trailing half must follow as another \u escape.
  for (unsigned char expected : {'\\', 'u'}) {
    const auto c = peek();
    if (!c) throw error(kEofString);
    eat();
    if (*c != expected) throw error("unexpected end of hex escape");
  }
  const std::uint32_t n2 = decode_hex_escape();
  if (n2 < 0xdc00 || n2 > 0xdfff) throw error("lone leading surrogate in hex escape");
  // Joins the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  utf8::append(out, 0x10000 + ((n - 0xd800) << 10) + (n2 - 0xdc00));
}

// Applies parse_string's control-byte and escape rules without building text, and checks neither
// surrogate pairing nor UTF-8 validity.
void Scanner::ignore_string() {
  for (;;) {
    skip_to_escape();
    if (index_ == text_.size()) throw error(kEofString);
    const auto c = static_cast<unsigned char>(text_[index_]);
    if (c == '"') {
      ++index_;
      return;
    }
    if (c != '\\') throw error("control character (\\u0000-\\u001F) found while parsing a string");
    ++index_;
    const auto e = next();
    if (!e) throw error(kEofString);
    switch (*e) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': decode_hex_escape(); break;
      default: throw error("invalid escape");
    }
  }
}

// Checks the rest of a literal after its first byte was consumed, e.g. "ull" after 'n'.
void Scanner::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    const auto c = next();
    if (!c) throw error(kEofValue);
    if (*c != static_cast<unsigned char>(expected)) throw error("expected ident");
  }
}

// Reads the whole number text from begin with strtod rather than the partly built significand;
// only an infinite result is an error.
Number Scanner::float_from(std::size_t begin) const {
  const std::string text(text_.substr(begin, index_ - begin));
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  if (std::isinf(v)) throw error(kOutOfRange);
  Number n;
  n.kind = Number::Kind::Float;
  n.f = v;
  return n;
}

void Scanner::parse_decimal(std::size_t begin) {
  eat();  // '.'
  bool any = false;
  while (is_digit(peek_or_null())) {
    eat();
    any = true;
  }
  // A '.' needs at least one digit: "1.x" is an invalid number, and "1." at the end of the text is
  // an EOF error.
  if (!any) throw peek_error(peek() ? kInvalidNumber : kEofValue);
  const auto c = peek_or_null();
  if (c == 'e' || c == 'E') parse_exponent(begin);
}

void Scanner::parse_exponent(std::size_t begin) {
  // Whether every digit before the exponent is zero: such a number is 0 whatever the exponent.
  bool zero_significand = true;
  for (std::size_t k = begin; k < index_; ++k)
    if (text_[k] >= '1' && text_[k] <= '9') zero_significand = false;
  eat();  // 'e'
  bool positive_exp = true;
  if (peek_or_null() == '+') eat();
  else if (peek_or_null() == '-') {
    eat();
    positive_exp = false;
  }
  const auto first = next();
  if (!first) throw error(kEofValue);
  if (!is_digit(*first)) throw error(kInvalidNumber);
  std::int64_t exp = *first - '0';
  while (is_digit(peek_or_null())) {
    const int d = peek_or_null() - '0';
    eat();
    // Near the int32 limit the exponent stops being tracked. A positive exponent on a nonzero
    // significand is then out of range, e.g. 1e9999999999. 0e9999999999 or 1e-9999999999 skip the
    // remaining digits and let strtod give zero.
    if (exp > (std::numeric_limits<std::int32_t>::max() - d) / 10) {
      if (!zero_significand && positive_exp) throw error(kOutOfRange);
      while (is_digit(peek_or_null())) eat();
      return;
    }
    exp = exp * 10 + d;
  }
}

Number Scanner::parse_number(bool positive) {
  // positive false means the caller already consumed '-', so begin steps back to keep the sign in
  // the text that float_from reads.
  const std::size_t begin = positive ? index_ : index_ - 1;
  const auto first = next();
  if (!first) throw error(kEofValue);
  std::uint64_t significand = 0;
  bool overflowed = false;
  if (*first == '0') {
    // A leading zero cannot be followed by a digit: "01" fails, reported at the second digit.
    if (is_digit(peek_or_null())) throw peek_error(kInvalidNumber);
  } else if (*first >= '1' && *first <= '9') {
    significand = *first - '0';
    while (is_digit(peek_or_null())) {
      const unsigned d = peek_or_null() - '0';
      // Past 2^64-1 the digits are still consumed but no longer added: 18446744073709551616 sets
      // overflowed and is read as a float.
      if (!overflowed && significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflowed = true;
      if (!overflowed) significand = significand * 10 + d;
      eat();
    }
  } else {
    throw error(kInvalidNumber);
  }
  const auto c = peek_or_null();
  if (c == '.') {
    parse_decimal(begin);
    return float_from(begin);
  }
  if (c == 'e' || c == 'E') {
    parse_exponent(begin);
    return float_from(begin);
  }
  // Integers beyond 64 bits are read as floating point.
  if (overflowed) return float_from(begin);
  Number n;
  if (positive) {
    n.u = significand;
    return n;
  }
  // -0 and anything below -2^63 are floating point too.
  if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    n.kind = Number::Kind::Float;
    n.f = -static_cast<double>(significand);
    return n;
  }
  n.kind = Number::Kind::Signed;
  // 0 - significand wraps in unsigned arithmetic, so a significand of 2^63 becomes the lowest
  // int64 value, -9223372036854775808.
  n.i = static_cast<std::int64_t>(0 - significand);
  return n;
}

void Scanner::ignore_exponent() {
  eat();
  if (peek_or_null() == '+' || peek_or_null() == '-') eat();
  const auto c = next();
  if (!c || !is_digit(*c)) throw error(kInvalidNumber);
  while (is_digit(peek_or_null())) eat();
}

// Checks the same grammar as parse_number, including the leading-zero and fraction-digit rules,
// but builds no value and checks no range.
void Scanner::ignore_number() {
  const auto c = next();
  const unsigned char first = c ? *c : 0;
  if (first == '0') {
    if (is_digit(peek_or_null())) throw peek_error(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek_or_null())) eat();
  } else {
    throw error(kInvalidNumber);
  }
  if (peek_or_null() == '.') {
    eat();
    bool any = false;
    while (is_digit(peek_or_null())) {
      eat();
      any = true;
    }
    if (!any) throw peek_error(kInvalidNumber);
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') ignore_exponent();
}

void Scanner::ignore_value() {
  // Iterative, so a deeply nested unknown value cannot exhaust the stack.
  std::string outer;  // the open brackets around the innermost one
  // enclosing is the innermost open container while one of its members is read; after a scalar
  // member it decides which comma or closing bracket may follow.
  std::optional<char> enclosing;
  for (;;) {
    const auto p = skip_whitespace();
    if (!p) throw peek_error(kEofValue);
    std::optional<char> opened;
    switch (*p) {
      case 'n': eat(); parse_ident("ull"); break;
      case 't': eat(); parse_ident("rue"); break;
      case 'f': eat(); parse_ident("alse"); break;
      case '-': eat(); ignore_number(); break;
      case '"': eat(); ignore_string(); break;
      case '[':
      case '{':
        if (enclosing) outer.push_back(*enclosing);
        enclosing.reset();
        eat();
        opened = static_cast<char>(*p);
        break;
      default:
        if (!is_digit(*p)) throw peek_error("expected value");
        ignore_number();
    }
    // A container just opened may close at once or start its first member; a member just read must
    // be followed by ',' or its container's closing bracket.
    bool accept_comma = false;
    char frame = 0;
    if (opened) {
      frame = *opened;
    } else if (enclosing) {
      accept_comma = true;
      frame = *enclosing;
      enclosing.reset();
    } else if (!outer.empty()) {
      accept_comma = true;
      frame = outer.back();
      outer.pop_back();
    } else {
      return;
    }
    for (;;) {
      const auto q = skip_whitespace();
      if (!q) throw peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (*q == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (*q == ']' && frame == '[') || (*q == '}' && frame == '{');
      if (!closes) {
        if (accept_comma) throw peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        break;
      }
      // Each closing bracket pops the next outer frame and checks again, so "[[1]]" closes both
      // levels in this loop; the outermost close ends the value.
      eat();
      if (outer.empty()) return;
      frame = outer.back();
      outer.pop_back();
      accept_comma = true;
    }
    // An object member's key and ':' are consumed here, so the next pass reads only its value.
    if (frame == '{') {
      const auto k = skip_whitespace();
      if (!k) throw peek_error("EOF while parsing an object");
      if (*k != '"') throw peek_error("key must be a string");
      eat();
      ignore_string();
      const auto colon = skip_whitespace();
      if (!colon) throw peek_error("EOF while parsing an object");
      if (*colon != ':') throw peek_error("expected `:`");
      eat();
    }
    enclosing = frame;
  }
}

// Reads the value only to name it, then always throws an invalid type error with the expected
// text. Containers are named without being read, and a malformed scalar throws its own error
// first.
void Scanner::invalid_type(std::string_view expected) {
  std::string found;
  switch (peek_or_null()) {
    case 'n': eat(); parse_ident("ull"); found = "null"; break;
    case 't': eat(); parse_ident("rue"); found = describe_bool(true); break;
    case 'f': eat(); parse_ident("alse"); found = describe_bool(false); break;
    case '-': eat(); found = parse_number(false).describe(); break;
    case '"': eat(); found = describe_string(parse_string()); break;
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (!is_digit(peek_or_null())) throw peek_error("expected value");
      found = parse_number(true).describe();
  }
  throw error(json_read::invalid_type(found, expected));
}

// Only white space may follow the top value; any other byte is reported as trailing characters.
void Scanner::end() {
  if (skip_whitespace()) throw peek_error("trailing characters");
}

unsigned char value_start(Scanner& s) {
  const auto p = s.skip_whitespace();
  if (!p) throw s.peek_error(kEofValue);
  return *p;
}

namespace {
// The first byte of a container's next member, past the comma before it; none at the closing bracket.
std::optional<unsigned char> member_start(Scanner& s, bool& first, unsigned char closing, const char* eof,
                                          const char* expected) {
  auto p = s.skip_whitespace();
  if (!p) throw s.peek_error(eof);
  if (*p == closing) return std::nullopt;
  // The first member needs no comma and later ones need one; a closing bracket right after the
  // comma is a trailing comma, as in [1,].
  if (*p == ',' && !first) {
    s.eat();
    p = s.skip_whitespace();
  } else if (first) {
    first = false;
  } else {
    throw s.peek_error(expected);
  }
  if (!p) throw s.peek_error(kEofValue);
  if (*p == closing) throw s.peek_error("trailing comma");
  return p;
}
}  // namespace

// Returns nullopt at '}'. After a key, the caller must call colon and then read the value before
// asking for the next key.
std::optional<std::string> ObjectEntries::next_key() {
  const auto p = member_start(s_, first_, '}', "EOF while parsing an object", "expected `,` or `}`");
  if (!p) return std::nullopt;
  if (*p != '"') throw s_.peek_error("key must be a string");
  s_.eat();
  return s_.parse_string();
}

void ObjectEntries::colon() {
  const auto p = s_.skip_whitespace();
  if (!p) throw s_.peek_error("EOF while parsing an object");
  if (*p != ':') throw s_.peek_error("expected `:`");
  s_.eat();
}

// Expects '}' next: a ',' there is reported as a trailing comma and any other byte as trailing
// characters.
void ObjectEntries::close(Scanner& s) {
  const auto p = s.skip_whitespace();
  if (!p) throw s.peek_error("EOF while parsing an object");
  if (*p == '}') return s.eat();
  throw s.peek_error(*p == ',' ? "trailing comma" : "trailing characters");
}

bool ArrayElements::next() {
  return member_start(s_, first_, ']', "EOF while parsing a list", "expected `,` or `]`").has_value();
}

void ArrayElements::close(Scanner& s) {
  const auto p = s.skip_whitespace();
  if (!p) throw s.peek_error("EOF while parsing a list");
  if (*p == ']') return s.eat();
  // Unlike the object close, a ',' counts as a trailing comma only when ']' follows it; with ",
  // 2]" left, the error is trailing characters.
  if (*p == ',') {
    s.eat();
    const auto q = s.skip_whitespace();
    throw s.peek_error(q && *q == ']' ? "trailing comma" : "trailing characters");
  }
  throw s.peek_error("trailing characters");
}

}  // namespace json_read
