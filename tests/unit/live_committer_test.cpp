#include <gtest/gtest.h>

#include "live/committer.hpp"
#include "live/session.hpp"
#include "paste/inject.hpp"

using live::committer::Committer;
using live::committer::LivePartial;
using live::committer::LiveToken;
using live::committer::tokenize;
using live::session::join_hypothesis;
using paste::inject::diff_for_retype;
using paste::inject::RetypeDiff;

TEST(LiveTokenize, WordsAndCjkCharacters) {
  struct Case {
    std::string text;
    std::vector<LiveToken> tokens;
  };
  const std::vector<Case> cases{
      {"Hello, world", {{"Hello,", false}, {"world", false}}},
      {"  spaced\t\nout  ", {{"spaced", false}, {"out", false}}},
      {"東京タワー", {{"東", false}, {"京", true}, {"タ", true}, {"ワ", true}, {"ー", true}}},
      {"abc東京def", {{"abc", false}, {"東", true}, {"京", true}, {"def", true}}},
      // Full-width forms and CJK punctuation are tokens of their own; U+3000 is white space.
      {"ＡＢ。x", {{"Ａ", false}, {"Ｂ", true}, {"。", true}, {"x", true}}},
      {"你好\u3000世界", {{"你", false}, {"好", true}, {"世", false}, {"界", true}}},
      // No-break and other Unicode spaces split words; Hangul stays in its word.
      {"a\u00a0b\u2003한국어", {{"a", false}, {"b", false}, {"한국어", false}}},
      {"𠀀x", {{"𠀀", false}, {"x", true}}},
      {"", {}},
      {" \u2028 ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenize(c.text), c.tokens) << c.text;
}

TEST(LiveCommitter, AgreementGrowsAndIsNeverTakenBack) {
  Committer c;
  struct Step {
    std::string hypothesis;
    LivePartial partial;
  };
  const std::vector<Step> steps{
      {"hello wor", {"", "hello wor", false}},
      {"hello world how", {"hello", "world how", false}},
      {"hello world how are", {"hello world how", "are", false}},
      // A revision of committed words does not take them back; the tail starts after them.
      {"yellow world now are you", {"hello world how", "are you", false}},
      // Fewer tokens than are committed: the committed text and no tail.
      {"hello", {"hello world how", "", false}},
      // White space only: no tokens, and the next update agrees on nothing.
      {"   ", {"hello world how", "", false}},
      {"hello world how are you", {"hello world how", "are you", false}},
      {"hello world how are you doing", {"hello world how are you", "doing", false}},
  };
  for (const auto& s : steps) EXPECT_EQ(c.update(s.hypothesis), s.partial) << s.hypothesis;
}

TEST(LiveCommitter, CjkTailIsGluedToTheCommittedText) {
  Committer c;
  EXPECT_EQ(c.update("东"), (LivePartial{"", "东", false}));
  const auto p = c.update("东京");
  EXPECT_EQ(p, (LivePartial{"东", "京", true}));
  EXPECT_EQ(join_hypothesis(p.committed, p.tail, p.tail_glued), "东京");
  // A glued token differs from the same text starting a word: no agreement on it.
  Committer d;
  d.update("ab 東");
  EXPECT_EQ(d.update("ab東"), (LivePartial{"ab", "東", true}));
  EXPECT_EQ(d.committed().size(), 1u);
}

TEST(LiveJoin, Table) {
  EXPECT_EQ(join_hypothesis("", "tail", false), "tail");
  EXPECT_EQ(join_hypothesis("", "tail", true), "tail");
  EXPECT_EQ(join_hypothesis("done", "", true), "done");
  EXPECT_EQ(join_hypothesis("hello", "world", false), "hello world");
  EXPECT_EQ(join_hypothesis("東", "京", true), "東京");
}

TEST(RetypeDiff, CountsUnicodeScalarValues) {
  struct Case {
    std::string typed, wanted;
    RetypeDiff diff;
  };
  const std::vector<Case> cases{
      {"hello word", "hello world", {1, "ld"}},
      {"abc", "abc", {0, ""}},
      {"", "x", {0, "x"}},
      {"x", "", {1, ""}},
      {"é", "e", {1, "e"}},
      // A combining mark is a scalar value of its own: only it goes.
      {"e\u0301", "e", {1, ""}},
      {"e\u0301x", "e\u0300x", {2, "\u0300x"}},
      // An emoji outside the BMP is one character, not two.
      {"hi 👋 there", "hi 👋 their", {2, "ir"}},
      {"👋", "👍", {1, "👍"}},
      {"東京タワー", "東京都", {3, "都"}},
      {"hello world", "hello", {6, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(diff_for_retype(c.typed, c.wanted), c.diff) << c.typed << " -> " << c.wanted;
}
