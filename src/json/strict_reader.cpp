#include "json/strict_reader.hpp"

#include <charconv>
#include <limits>

namespace json_read {

std::string at(const Place& p) {
  return " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

namespace {

constexpr int kMaxDepth = 128;

class Parser {
public:
  explicit Parser(std::string_view s) : s_(s) {}

  Read<Node> document() {
    skip_ws();
    auto v = value(0);
    if (!v) return v;
    skip_ws();
    if (i_ < s_.size()) {
      advance();
      return fail("trailing characters");
    }
    return v;
  }

private:
  std::string_view s_;
  std::size_t i_ = 0;
  Place p_;

  bool eof() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  void advance() {
    if (s_[i_] == '\n') {
      ++p_.line;
      p_.column = 0;
    } else {
      ++p_.column;
    }
    ++i_;
  }
  std::unexpected<Error> fail(const std::string& what) const { return std::unexpected(what + at(p_)); }
  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
  }

  Read<Node> value(int depth) {
    if (eof()) return fail("EOF while parsing a value");
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    const char c = peek();
    switch (c) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': {
        Node n;
        n.kind = Node::Kind::String;
        auto s = string();
        if (!s) return std::unexpected(s.error());
        n.text = std::move(*s);
        n.end = p_;
        return n;
      }
      case 't': return literal("true", Node::Kind::Bool, true);
      case 'f': return literal("false", Node::Kind::Bool, false);
      case 'n': return literal("null", Node::Kind::Null, false);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        advance();
        return fail("expected value");
    }
  }

  Read<Node> literal(std::string_view word, Node::Kind kind, bool b) {
    for (char w : word) {
      if (eof()) return fail("EOF while parsing a value");
      if (peek() != w) {
        advance();
        return fail("expected ident");
      }
      advance();
    }
    Node n;
    n.kind = kind;
    n.boolean = b;
    n.end = p_;
    return n;
  }

  Read<Node> number() {
    const std::size_t start = i_;
    if (peek() == '-') advance();
    if (eof()) return fail("EOF while parsing a value");
    if (peek() == '0') {
      advance();
    } else if (peek() >= '1' && peek() <= '9') {
      while (!eof() && peek() >= '0' && peek() <= '9') advance();
    } else {
      advance();
      return fail("invalid number");
    }
    if (!eof() && peek() == '.') {
      advance();
      if (eof() || peek() < '0' || peek() > '9') return fail("invalid number");
      while (!eof() && peek() >= '0' && peek() <= '9') advance();
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      advance();
      if (!eof() && (peek() == '+' || peek() == '-')) advance();
      if (eof() || peek() < '0' || peek() > '9') return fail("invalid number");
      while (!eof() && peek() >= '0' && peek() <= '9') advance();
    }
    Node n;
    n.kind = Node::Kind::Number;
    n.text = std::string(s_.substr(start, i_ - start));
    n.end = p_;
    return n;
  }

  static void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  Read<std::uint32_t> hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) return fail("EOF while parsing a string");
      const char c = peek();
      advance();
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return fail("invalid escape");
    }
    return v;
  }

  Read<std::string> string() {
    advance();  // opening quote
    std::string out;
    while (true) {
      if (eof()) return fail("EOF while parsing a string");
      const char c = peek();
      if (c == '"') {
        advance();
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        advance();
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        out.push_back(c);
        advance();
        continue;
      }
      advance();
      if (eof()) return fail("EOF while parsing a string");
      const char e = peek();
      advance();
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto hi = hex4();
          if (!hi) return std::unexpected(hi.error());
          std::uint32_t cp = *hi;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (eof() || peek() != '\\') return fail("unexpected end of hex escape");
            advance();
            if (eof() || peek() != 'u') return fail("unexpected end of hex escape");
            advance();
            auto lo = hex4();
            if (!lo) return std::unexpected(lo.error());
            if (*lo < 0xDC00 || *lo > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }

  Read<Node> array(int depth) {
    advance();  // [
    Node n;
    n.kind = Node::Kind::Array;
    skip_ws();
    if (!eof() && peek() == ']') {
      advance();
      n.end = p_;
      return n;
    }
    while (true) {
      skip_ws();
      auto v = value(depth + 1);
      if (!v) return v;
      n.items.push_back(std::move(*v));
      skip_ws();
      if (eof()) return fail("EOF while parsing a list");
      const char c = peek();
      advance();
      if (c == ']') break;
      if (c != ',') return fail("expected `,` or `]`");
    }
    n.end = p_;
    return n;
  }

  Read<Node> object(int depth) {
    advance();  // {
    Node n;
    n.kind = Node::Kind::Object;
    skip_ws();
    if (!eof() && peek() == '}') {
      advance();
      n.end = p_;
      return n;
    }
    while (true) {
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() != '"') {
        advance();
        return fail("key must be a string");
      }
      auto key = string();
      if (!key) return std::unexpected(key.error());
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() != ':') {
        advance();
        return fail("expected `:`");
      }
      advance();
      skip_ws();
      auto v = value(depth + 1);
      if (!v) return v;
      n.members.push_back(Member{std::move(*key), std::move(*v)});
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      const char c = peek();
      advance();
      if (c == '}') break;
      if (c != ',') return fail("expected `,` or `}`");
    }
    n.end = p_;
    return n;
  }
};

bool is_integer_literal(const std::string& t) { return t.find_first_of(".eE") == std::string::npos; }

}  // namespace

Read<Node> parse(std::string_view text) { return Parser(text).document(); }

std::string describe(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Bool: return std::string("boolean `") + (n.boolean ? "true" : "false") + "`";
    case Node::Kind::Number:
      return (is_integer_literal(n.text) ? "integer `" : "floating point `") + n.text + "`";
    case Node::Kind::String: return "string \"" + n.text + "\"";
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
  }
  return "value";
}

Read<std::string> read_string(const Node& n) {
  if (n.kind != Node::Kind::String) return std::unexpected("invalid type: " + describe(n) + ", expected a string" + at(n.end));
  return n.text;
}

Read<bool> read_bool(const Node& n) {
  if (n.kind != Node::Kind::Bool) return std::unexpected("invalid type: " + describe(n) + ", expected a boolean" + at(n.end));
  return n.boolean;
}

namespace {
template <typename T>
Read<T> read_integer(const Node& n, std::string_view type_name) {
  if (n.kind != Node::Kind::Number || !is_integer_literal(n.text))
    return std::unexpected("invalid type: " + describe(n) + ", expected " + std::string(type_name) + at(n.end));
  T v{};
  const auto* first = n.text.data();
  const auto* last = n.text.data() + n.text.size();
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last)
    return std::unexpected("invalid value: integer `" + n.text + "`, expected " + std::string(type_name) + at(n.end));
  return v;
}
}  // namespace

Read<std::uint32_t> read_u32(const Node& n) {
  // from_chars into an unsigned type refuses a leading minus, which is the out-of-range case here.
  return read_integer<std::uint32_t>(n, "u32");
}

Read<std::int64_t> read_i64(const Node& n) { return read_integer<std::int64_t>(n, "i64"); }

std::expected<void, Error> read_struct(const Node& n, std::string_view record, const std::vector<Field>& fields) {
  if (n.kind != Node::Kind::Object)
    return std::unexpected("invalid type: " + describe(n) + ", expected " + std::string(record) + at(n.end));
  std::vector<bool> seen(fields.size(), false);
  for (const auto& m : n.members) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (fields[k].name != m.key) continue;
      if (seen[k]) return std::unexpected("duplicate field `" + m.key + "`" + at(m.value.end));
      seen[k] = true;
      auto r = fields[k].read(m.value);
      if (!r) return r;
      break;
    }
  }
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (fields[k].required && !seen[k])
      return std::unexpected("missing field `" + std::string(fields[k].name) + "`" + at(n.end));
  return {};
}

}  // namespace json_read
