#pragma once
// The committer of live typing: each decode yields a fresh hypothesis of everything said so far;
// the leading tokens on which two consecutive hypotheses agree are committed and never taken back.
#include <string>
#include <vector>

namespace live::committer {

struct LiveToken {
  std::string text;
  bool glued = false;  // continues the previous token without white space (same word)
  bool operator==(const LiveToken&) const = default;
};

// One update's result; also the "live-partial" payload.
struct LivePartial {
  std::string committed;
  std::string tail;
  bool tail_glued = false;  // the tail attaches to the committed text without a space
  bool operator==(const LivePartial&) const = default;
};

// Ideographs, kana, CJK punctuation, full-width and half-width forms: each is a token of its own.
bool is_cjk_token_char(char32_t c);
// Words at Unicode white space; inside a word every CJK character is split off as its own token.
std::vector<LiveToken> tokenize(const std::string& hypothesis);
// The tokens' text: one space before every token that is not glued, except the first.
std::string join_tokens(const std::vector<LiveToken>& tokens, std::size_t from = 0);

class Committer {
public:
  LivePartial update(const std::string& hypothesis);
  const std::vector<LiveToken>& committed() const { return committed_; }

private:
  std::vector<LiveToken> committed_;
  std::vector<LiveToken> previous_;
};

}  // namespace live::committer
