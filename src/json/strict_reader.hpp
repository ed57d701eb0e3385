#pragma once
// A strict reader for the JSON replies of outside services and the small files of our own. It
// keeps every member of an object in order (duplicates included) with the place each value ends,
// so a record reader can refuse a known key given twice, a missing required key, a value of the
// wrong type, a count out of range and any text after the value, each with a message naming the
// fault and its line and column. The text is read by the scanner under the settings reader, so
// both report a malformed document in the same words at the same place.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/scanner.hpp"

namespace json_read {

struct Member;

struct Node {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's value, or a number's literal as written
  std::vector<Node> items;
  std::vector<Member> members;
  Place end;  // just after the value's last character
};

struct Member {
  std::string key;
  Node value;
};

using Error = std::string;
template <typename T>
using Read = std::expected<T, Error>;

// Parses one JSON value; white space may follow it, anything else is refused.
Read<Node> parse(std::string_view text);

// Primitive readers with the messages of a strict deserialiser.
Read<std::string> read_string(const Node& n);
Read<bool> read_bool(const Node& n);
Read<std::uint32_t> read_u32(const Node& n);
Read<std::int64_t> read_i64(const Node& n);
// Absent (null) gives none; otherwise the inner reader decides.
template <typename T>
Read<std::optional<T>> read_optional(const Node& n, Read<T> (*inner)(const Node&)) {
  if (n.kind == Node::Kind::Null) return std::optional<T>{};
  auto v = inner(n);
  if (!v) return std::unexpected(v.error());
  return std::optional<T>{std::move(*v)};
}

// One known key of a record: its reader stores the value; absent keys are left to `required`.
struct Field {
  std::string_view name;
  bool required;
  std::function<std::expected<void, Error>(const Node&)> read;
};

// A field whose reader's value is stored into `out` (which must outlive the read).
template <typename T, typename F>
Field into(std::string_view name, bool required, T& out, F reader) {
  return Field{name, required, [&out, reader](const Node& n) -> std::expected<void, Error> {
                 auto v = reader(n);
                 if (!v) return std::unexpected(v.error());
                 out = std::move(*v);
                 return {};
               }};
}

// Reads an object as the named record ("struct Mode"): members in order, unknown keys ignored,
// a known key twice refused, then every required key that never came refused.
std::expected<void, Error> read_struct(const Node& n, std::string_view record, const std::vector<Field>& fields);

// Reads an array with one reader per element; the first failing element fails the whole list.
template <typename T>
Read<std::vector<T>> read_list(const Node& n, const std::function<Read<T>(const Node&)>& element);

std::string describe(const Node& n);  // "string \"x\"", "null", "integer `5`", "map", …

template <typename T>
Read<std::vector<T>> read_list(const Node& n, const std::function<Read<T>(const Node&)>& element) {
  if (n.kind != Node::Kind::Array) return std::unexpected("invalid type: " + describe(n) + ", expected a sequence" + at(n.end));
  std::vector<T> out;
  out.reserve(n.items.size());
  for (const auto& item : n.items) {
    auto v = element(item);
    if (!v) return std::unexpected(v.error());
    out.push_back(std::move(*v));
  }
  return out;
}

}  // namespace json_read
