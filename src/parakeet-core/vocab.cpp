/*
 * Reads the token vocabulary. load_vocab reads the whole file into memory and hands it to
 * parse_vocab, which splits it into lines and checks that each line is valid UTF-8. Each usable
 * line stores the text before its single space at the index given by the number after it. The
 * table grows to the largest id seen, so ids with no line hold empty strings, and a later line
 * with the same id overwrites an earlier one.
 */
#include "parakeet-core/vocab.hpp"
#include "core/utf8.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <unicode/utf8.h>

namespace parakeet_core {
namespace {


// Digits only, an optional leading "+", and a value that fits the size type.
std::expected<std::size_t, std::string> parse_id(std::string_view s) {
  // "+5" is accepted, but "+" alone becomes empty and is refused. Checking every digit before
  // from_chars means "-1", " 5" or "5x" are refused outright rather than parsed in part.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::unexpected("cannot parse integer from empty string");
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::unexpected("invalid digit found in string");
  }
  std::size_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) return std::unexpected("number too large to fit in target type");
  if (ec != std::errc() || p != s.data() + s.size()) return std::unexpected("invalid digit found in string");
  return v;
}

}  // namespace

InferResult<TokenVocab> parse_vocab(std::string_view text) {
  TokenVocab vocab;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    // A trailing carriage return is dropped before the UTF-8 check and the split, so "abc 7\r"
    // still parses as id 7.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!utf8::is_valid(line)) return infer_fail(InferenceError::config("Failed to read vocab file: stream did not contain valid UTF-8"));
    // Exactly one space: two parts. Anything else is skipped.
    auto space = line.find(' ');
    // "abc" and "a b c" are skipped, and so is an empty line. A line such as " 5" has its space at
    // the front and so stores an empty piece at id 5.
    if (space == std::string_view::npos || line.find(' ', space + 1) != std::string_view::npos) continue;
    auto id = parse_id(line.substr(space + 1));
    if (!id) return infer_fail(InferenceError::config("Invalid token ID in vocab: " + id.error()));
    if (*id >= vocab.pieces.size()) {
      // The file comes from the model host unchecked; a stray large number must not size the table.
      if (*id > kMaxTokenId) {
        return infer_fail(InferenceError::config(
            fmt::format("Invalid token ID in vocab: {} is beyond the largest token ID accepted ({})", *id, kMaxTokenId)));
      }
      // The table grows only when an id lies past its end: id 5 on an empty table gives 6 entries,
      // with 0 to 4 left empty.
      vocab.pieces.resize(*id + 1);
    }
    vocab.pieces[*id] = std::string(line.substr(0, space));
  }
  return vocab;
}

InferResult<TokenVocab> load_vocab(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int err = errno;
    return infer_fail(InferenceError::config(
        fmt::format("Failed to open vocab file: {} (os error {})", std::strerror(err), err)));
  }
  std::vector<char> buffer(8192);
  std::string text;
  // The loop ends after the first short read. gcount still appends that final partial chunk, and
  // bad() then tells a real I/O error apart from reaching the end of the file.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    int err = errno;
    return infer_fail(InferenceError::config(fmt::format("Failed to read vocab file: {}", std::strerror(err))));
  }
  return parse_vocab(text);
}

}  // namespace parakeet_core
