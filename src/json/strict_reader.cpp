/*
 * Builds a tree of Node values from JSON text with the scanner, then turns that tree into typed
 * values with strict-deserialiser messages. parse drives value recursively and refuses any text
 * after the value. describe names a node for the type errors. The read_ functions check kind and
 * range and place each message at the node's end. read_struct walks an object's members against a
 * field list, and each Field's reader stores into its own target.
 */
#include "json/strict_reader.hpp"

#include <charconv>

namespace json_read {

namespace {

// Nesting limit counted from the root at depth 0 and checked on every value, scalars included: a
// number inside 128 nested arrays sits at depth 128 and passes, while one inside 129 is refused.
constexpr int kMaxDepth = 128;

// The tree of one value, read with the scanner; the scanner raises every fault of the text.
Node value(Scanner& s, int depth) {
  const unsigned char c = value_start(s);
  // Checked after value_start, so a text that ends where a value is due reports EOF rather than
  // depth.
  if (depth > kMaxDepth) throw s.error("recursion limit exceeded");
  Node n;
  switch (c) {
    case '{': {
      s.eat();
      n.kind = Node::Kind::Object;
      ObjectEntries entries(s);
      while (auto key = entries.next_key()) {
        entries.colon();
        n.members.push_back(Member{std::move(*key), value(s, depth + 1)});
      }
      ObjectEntries::close(s);
      break;
    }
    case '[': {
      s.eat();
      n.kind = Node::Kind::Array;
      ArrayElements elements(s);
      while (elements.next()) n.items.push_back(value(s, depth + 1));
      ArrayElements::close(s);
      break;
    }
    case '"':
      s.eat();
      n.kind = Node::Kind::String;
      n.text = s.parse_string();
      break;
    case 't':
    case 'f':
      s.eat();
      s.parse_ident(c == 't' ? "rue" : "alse");
      n.kind = Node::Kind::Bool;
      n.boolean = c == 't';
      break;
    case 'n':
      s.eat();
      // A null leaves the node at its default kind, Null.
      s.parse_ident("ull");
      break;
    default: {
      if (c != '-' && (c < '0' || c > '9')) throw s.peek_error("expected value");
      const std::size_t begin = s.offset();
      if (c == '-') s.eat();
      (void)s.parse_number(c != '-');
      n.kind = Node::Kind::Number;
      n.text = std::string(s.consumed_since(begin));
    }
  }
  // Taken after any closing bracket or quote, so a type error points just past the whole value.
  n.end = s.place();
  return n;
}

// Integer means no point and no exponent: "10" is an integer, while "1e3" and "1.0" are floating
// point.
bool is_integer_literal(const std::string& t) { return t.find_first_of(".eE") == std::string::npos; }

}  // namespace

Read<Node> parse(std::string_view text) {
  Scanner s(text);
  try {
    Node root = value(s, 0);
    s.end();
    return root;
  } catch (const ReadError& e) {
    return std::unexpected(e.text());
  }
}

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
  // A literal that passed as an integer can still fail here: "4294967296" overflows u32 and "-1"
  // has a sign u32 refuses, and both give the invalid value message.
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
  // One flag per field, so a known key seen again is refused at its second value; a member whose
  // key matches no field is skipped.
  std::vector<bool> seen(fields.size(), false);
  for (const auto& m : n.members) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (fields[k].name != m.key) continue;
      if (seen[k]) return std::unexpected("duplicate field `" + m.key + "`" + at(m.value.end));
      seen[k] = true;
      auto r = fields[k].read(m.value);
      // The first field reader that fails ends the whole record with its own message.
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
