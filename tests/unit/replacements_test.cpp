#include <gtest/gtest.h>

#include "hotkeys/replacements.hpp"

using settings::DictionaryReplacement;

TEST(Replacements, Table) {
  struct Case {
    std::vector<DictionaryReplacement> rules;
    std::string in, out;
  } cases[] = {
      {{{"thanks", "Thank you!"}}, "Thanks.", "Thank you!"},
      {{{"thanks", "Thank you!"}}, "  thanks  ?", "Thank you!"},
      {{{"thanks", "Thank you!"}}, "thanks?!", "Thank you!?!"},
      {{{"thanks", "Thank you!"}}, "Thanks a lot", "Thank you! a lot"},
      {{{"gpt", "GPT"}}, "Ask gpt and Gpt", "Ask GPT and GPT"},
      {{{"cat", "dog"}}, "category", "category"},
      {{{"a.m.", "AM"}}, "at 9 a.m. today", "at 9 a.m. today"},
      {{{"a.m.", "AM"}}, "a.m.", "AM"},
      {{{"a", "b"}, {"b", "c"}}, "a b", "c c"},
      {{{"hello", "Hi"}, {"hello world", "HW"}}, "Hello world.", "HW"},
      {{{"five", "$5"}}, "pay five now", "pay $5 now"},
      {{{"five", "$1"}}, "five", "$1"},
      {{{"node.js", "Node.js"}}, "use node.js now", "use Node.js now"},
      {{{"node.js", "Node.js"}}, "use nodexjs now", "use nodexjs now"},
      {{{"(x)", "y"}}, "(x)", "y"},
      {{{"zzz", "y"}}, "nothing here", "nothing here"},
      // Unicode: case folding and word characters beyond ASCII.
      {{{"straße", "Street"}}, "Die STRASSE und die Straße", "Die STRASSE und die Street"},
      {{{"élan", "flair"}}, "Quel Élan!", "Quel flair!"},
      {{{"über", "over"}}, "drüber", "drüber"},
      // Format characters are not transparent: a soft hyphen ends a word, a zero-width joiner joins.
      {{{"a", "X"}}, "a\u00ADb", "X\u00ADb"},
      {{{"a", "X"}}, "\u200Da", "\u200Da"},
      {{{"a", "X"}}, "a\u200C", "a\u200C"},
      {{{"a", "X"}}, "\u200Ea\u200F", "\u200EX\u200F"},
      {{{"a", "X"}}, "b\u00ADa", "b\u00ADX"},
      {{{"a", "X"}}, "a_b a1 a\u0301", "a_b a1 a\u0301"},
      // An empty phrase is skipped rather than matching everywhere.
      {{{"", "X"}}, "some words", "some words"},
      {{{"", "X"}}, "", ""},
      {{{"", "X"}, {"words", "W"}}, "some words", "some W"},
  };
  for (const auto& c : cases) EXPECT_EQ(hotkeys::apply_replacements(c.in, c.rules), c.out) << c.in;
}

TEST(Replacements, WhitespaceIsUnicodeWhiteSpace) {
  // A no-break space and an ideographic space around the phrase still make a whole utterance.
  EXPECT_EQ(hotkeys::apply_replacements("\u00a0thanks\u3000", {{"thanks", "T"}}), "T");
}
