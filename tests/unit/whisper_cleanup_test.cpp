#include <gtest/gtest.h>

#include "whisper/cleanup.hpp"

using whisper::engine::is_hallucination;
using whisper::engine::strip_leading_punctuation;

TEST(WhisperCleanup, StripLeadingPunctuationTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {". Hello", "Hello"},
      {".Hello", "Hello"},
      {". . Hello", "Hello"},           // the first pattern repeats
      {"- Hello", "Hello"},
      {"\u2014 Hello", "Hello"},
      {"\u2013Hello", "Hello"},
      {".., hello", "hello"},           // pattern 2 takes both stops, pattern 3 the comma
      {",. hello", ". hello"},          // the stop is not looked at again after the comma
      {"?? Okay", "Okay"},
      {"\u00bfQu\u00e9?", "\u00bfQu\u00e9?"},
      {"Hello.", "Hello."},             // trailing punctuation survives
      {"...", ""},
      {"  ! Hi there  ", "! Hi there"}, // no trim before the patterns: the leading blanks stop them
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_leading_punctuation(c.in), c.out) << "input: '" << c.in << "'";
}

TEST(WhisperCleanup, HallucinationFilterTable) {
  struct Case {
    const char* text;
    bool filtered;
  };
  const Case cases[] = {
      {"Thank you.", true},
      {" THANK YOU! ", true},
      {"thank you\u3002", true},
      {"Thank you?", false},              // the question mark is not an edge character
      {"Thank you very much.", false},
      {"You", true},
      {"So.", true},
      {"\u0130zledi\u011finiz i\u00e7in te\u015fekk\u00fcr ederim.", true},  // full lower-casing of U+0130
      {"\u00a0Danke!\u3000", true},
      {"\u8c22\u8c22\u89c2\u770b\uff01", true},
      {"...", false},                     // rows made only of edge characters never match
      {".", false},
      {"", false},
      {"Hello world.", false},
      {"thank  you", false},              // compared whole, inner spaces included
  };
  for (const auto& c : cases) EXPECT_EQ(is_hallucination(c.text), c.filtered) << "text: '" << c.text << "'";
}

TEST(WhisperCleanup, PhrasesAreStoredLowerCasedAndDistinct) {
  for (auto p : whisper::engine::HALLUCINATION_PHRASES) {
    if (p == "..." || p == ".") continue;
    EXPECT_TRUE(is_hallucination(p)) << p;  // a phrase that lower-casing changes could never match
  }
  auto phrases = whisper::engine::HALLUCINATION_PHRASES;
  std::sort(phrases.begin(), phrases.end());
  EXPECT_EQ(std::adjacent_find(phrases.begin(), phrases.end()), phrases.end());
}
