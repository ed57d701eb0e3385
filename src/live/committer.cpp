/*
 * Turns each decode's hypothesis into tokens and commits the leading run on which two consecutive
 * hypotheses agree. tokenize splits at Unicode white space and makes each CJK character a token of
 * its own, marking with glued every token that continues a word; join_tokens rebuilds text from
 * tokens; Committer::update compares the new tokens with the previous ones, grows the committed
 * list and reports the rest as the tail.
 */
#include "live/committer.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace live::committer {

bool is_cjk_token_char(char32_t c) {
  return (c >= 0x3000 && c <= 0x303f) || (c >= 0x3040 && c <= 0x309f) || (c >= 0x30a0 && c <= 0x30ff) ||
         (c >= 0x31f0 && c <= 0x31ff) || (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) ||
         (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff01 && c <= 0xff60) || (c >= 0xff66 && c <= 0xff9d) ||
         (c >= 0x20000 && c <= 0x2a6df);
}

// U8_NEXT reads one code point, advances i and sets c negative for an ill-formed sequence; bytes
// keeps the original bytes either way. Example: "ab日本 c" yields "ab" (not glued), "日" (glued), "本"
// (glued), "c" (not glued).
std::vector<LiveToken> tokenize(const std::string& hypothesis) {
  std::vector<LiveToken> tokens;
  std::string pending;
  bool in_word = false;  // a token of the current word was already made
  // After a token is closed, in_word turns true so the next token of the same word is glued; white
  // space then sets it back to false.
  auto close = [&] {
    if (pending.empty()) return;
    tokens.push_back({std::move(pending), in_word});
    pending.clear();
    in_word = true;
  };
  const auto* s = reinterpret_cast<const uint8_t*>(hypothesis.data());
  const auto len = static_cast<int32_t>(hypothesis.size());
  int32_t i = 0;
  while (i < len) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, len, c);
    const std::string bytes = hypothesis.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    if (c >= 0 && u_isUWhiteSpace(c)) {
      close();
      in_word = false;
    } else if (c >= 0 && is_cjk_token_char(static_cast<char32_t>(c))) {
      close();
      tokens.push_back({bytes, in_word});
      in_word = true;
    } else {
      pending += bytes;  // invalid bytes travel as they are
    }
  }
  close();
  return tokens;
}

// The first token written never gets a leading space, whatever its glued flag.
std::string join_tokens(const std::vector<LiveToken>& tokens, std::size_t from) {
  std::string out;
  for (std::size_t k = from; k < tokens.size(); ++k) {
    if (k > from && !tokens[k].glued) out += ' ';
    out += tokens[k].text;
  }
  return out;
}

LivePartial Committer::update(const std::string& hypothesis) {
  auto tokens = tokenize(hypothesis);
  const std::size_t shorter = std::min(previous_.size(), tokens.size());
  std::size_t agreed = 0;
  while (agreed < shorter && previous_[agreed] == tokens[agreed]) ++agreed;
  // The committed list only grows: it is replaced only by a longer agreed prefix. Example:
  // previous [a b c], new [a b d e] gives agreed 2, so committed becomes [a b] if it was shorter.
  if (agreed > committed_.size()) committed_.assign(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(agreed));
  previous_ = tokens;

  const std::size_t c = committed_.size();
  LivePartial out;
  out.committed = join_tokens(committed_);
  // The tail is the new tokens past the committed count; when the hypothesis is no longer than
  // that, tail stays empty.
  if (tokens.size() > c) {
    out.tail = join_tokens(tokens, c);
    out.tail_glued = tokens[c].glued;
  }
  return out;
}

}  // namespace live::committer
