/*
 * Builds the error texts of the strict JSON readers. describe and the describe_* helpers name a
 * found value, and shortest_float_text prints a double in a shortest round-trip form. debug_quoted
 * quotes a string with control and invisible characters escaped, and the remaining functions wrap
 * these in fixed message templates.
 */
#include "json/messages.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utf8.hpp"

namespace json_read {

namespace {
// Characters shown escaped although they are valid: C1 controls, invisible format characters,
// combining marks that would attach to the quote, private use, non-characters.
bool shown_escaped(std::uint32_t cp) {
  static constexpr std::pair<std::uint32_t, std::uint32_t> kRanges[] = {
      {0x80, 0x9f},       {0xad, 0xad},       {0x300, 0x36f},     {0x483, 0x489},     {0x591, 0x5bd},
      {0x600, 0x605},     {0x610, 0x61a},     {0x61c, 0x61c},     {0x64b, 0x65f},     {0x6dd, 0x6dd},
      {0x70f, 0x70f},     {0x180e, 0x180e},   {0x200b, 0x200f},   {0x2028, 0x202e},   {0x2060, 0x206f},
      {0x20d0, 0x20f0},   {0xe000, 0xf8ff},   {0xfe00, 0xfe0f},   {0xfe20, 0xfe2f},   {0xfeff, 0xfeff},
      {0xfff0, 0xfffb},   {0xfffe, 0xffff},   {0xe0000, 0xe0fff}, {0xf0000, 0x10ffff}};
  for (const auto& [lo, hi] : kRanges)
    if (cp >= lo && cp <= hi) return true;
  return false;
}

}  // namespace

std::string describe_bool(bool v) { return v ? "boolean `true`" : "boolean `false`"; }
std::string describe_unsigned(std::uint64_t v) { return fmt::format("integer `{}`", v); }
std::string describe_signed(std::int64_t v) { return fmt::format("integer `{}`", v); }
std::string describe_float(double v) { return "floating point `" + shortest_float_text(v) + "`"; }
std::string describe_string(std::string_view v) { return "string " + debug_quoted(v); }

std::string describe(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return describe_bool(v.get<bool>());
    case T::number_unsigned: return describe_unsigned(v.get<std::uint64_t>());
    case T::number_integer: return describe_signed(v.get<std::int64_t>());
    case T::number_float: return describe_float(v.get<double>());
    case T::string: return describe_string(v.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    // Any other value type, such as binary, is named a byte array.
    default: return "byte array";
  }
}

// Takes the shortest round-trip digits from to_chars in scientific form and strips the point. It
// reads the decimal exponent, then lays the digits out by where the point falls.
std::string shortest_float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string out = std::signbit(v) ? "-" : "";
  // Both zeros end here with their sign, since signbit was read first: -0.0 prints "-0.0".
  if (v == 0) return out + "0.0";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const auto epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits += c;
  int exp10 = 0;
  const auto exp_text = sci.substr(epos + 1);
  std::from_chars(exp_text.data() + (exp_text[0] == '+' ? 1 : 0), exp_text.data() + exp_text.size(), exp10);
  const int length = static_cast<int>(digits.size());
  // For 2.5 the scientific text is "2.5e+00": digits "25" and exp10 0, so kk is 1 and k is -1.
  const int kk = exp10 + 1;  // v = 0.digits * 10^kk
  const int k = kk - length;
  // Whole numbers up to 16 digits get trailing zeros: 1000 has digits "1", kk 4 and k 3, giving
  // "1000.0".
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    // Bytes that are not UTF-8 (a server's reply may hold any) show as U+FFFD.
    const auto d = utf8::decode_at(s, i);
    const std::size_t n = d.length;
    const std::uint32_t cp = d.code_point;
    if (!d.valid) {
      utf8::append(out, cp);
      i += n;
      continue;
    }
    switch (cp) {
      case 0: out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (cp < 0x20 || cp == 0x7f || shown_escaped(cp)) out += fmt::format("\\u{{{:x}}}", cp);
        else out.append(s.substr(i, n));
    }
    i += n;
  }
  return out + "\"";
}

// For example, invalid_type("integer `5`", "a string") gives "invalid type: integer `5`, expected
// a string".
std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}
std::string invalid_length(std::size_t found, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", found, expected);
}
std::string unknown_variant(std::string_view name, std::string_view expected) {
  return fmt::format("unknown variant `{}`, expected {}", name, expected);
}
std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }
std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

}  // namespace json_read
