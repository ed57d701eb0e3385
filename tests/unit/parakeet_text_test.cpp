// Token pieces to text, word and sentence grouping, with the times they carry.
#include <gtest/gtest.h>

#include "parakeet-core/decoder_tdt.hpp"
#include "parakeet-core/timestamps.hpp"
#include "parakeet-core/transcribe.hpp"

using namespace parakeet_core;

namespace {

// Builds a vocabulary of the pieces (ids in order) and decodes all of them, one acoustic step each.
struct Decoded {
  std::string text;
  std::vector<TimedToken> items;
};

Decoded decode(const std::vector<std::string>& pieces, std::vector<std::size_t> frames = {}) {
  TokenVocab vocab{pieces};
  std::vector<std::size_t> tokens;
  for (std::size_t i = 0; i < pieces.size(); ++i) tokens.push_back(i);
  if (frames.empty())
    for (std::size_t i = 0; i < pieces.size(); ++i) frames.push_back(i);
  auto [text, items] = tokens_to_text(vocab, tokens, frames, std::vector<std::size_t>(tokens.size(), 1), 160, 16000);
  return {text, items};
}

std::vector<std::string> texts(const std::vector<TimedToken>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.text);
  return out;
}

const std::string M = "\xE2\x96\x81";  // the word-boundary mark

struct TextCase {
  std::vector<std::string> pieces;
  std::string tokens_text, words_text, sentences_text;
};

class PieceText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PieceText, BuildsEachModesText) {
  const auto& c = GetParam();
  auto d = decode(c.pieces);
  EXPECT_EQ(d.text, c.tokens_text);
  EXPECT_EQ(text_for_mode(timestamps(d.items, TimestampMode::Tokens), TimestampMode::Tokens), c.tokens_text);
  EXPECT_EQ(text_for_mode(timestamps(d.items, TimestampMode::Words), TimestampMode::Words), c.words_text);
  EXPECT_EQ(text_for_mode(timestamps(d.items, TimestampMode::Sentences), TimestampMode::Sentences), c.sentences_text);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PieceText,
    ::testing::Values(
        // Digit spacing: a number after a word gets a space, after a digit or one letter it does not.
        TextCase{{M + "I", M + "have", "2"}, "I have 2", "I have 2", "I have 2"},
        TextCase{{M + "Windows", "1", "1"}, "Windows 11", "Windows 11", "Windows 11"},
        TextCase{{M + "x", "2"}, "x2", "x2", "x2"},
        TextCase{{M + "a", "2"}, "a 2", "a 2", "a 2"},
        TextCase{{M + "caf\xC3\xA9", "3"}, "caf\xC3\xA9 3", "caf\xC3\xA9 3", "caf\xC3\xA9 3"},  // Unicode letters count
        TextCase{{M + "go", "!", "4"}, "go!4", "go !4", "go !4"},  // after punctuation: attached
        // Punctuation becomes its own word and attaches in the joined text.
        TextCase{{M + "hello", ",", M + "world", "."}, "hello, world.", "hello, world.", "hello, world."},
        // Repeats: the Tokens text keeps them, the words drop the second.
        TextCase{{M + "the", M + "the", M + "cat"}, "the the cat", "the cat", "the cat"},
        TextCase{{M + "The", M + "the", M + "cat"}, "The the cat", "The cat", "The cat"},
        // Hyphens and apostrophes join neighbours.
        TextCase{{M + "well", "-", "known"}, "well-known", "well-known", "well-known"},
        TextCase{{M + "don", "'t", M + "go"}, "don't go", "don't go", "don't go"},
        // Sentences close after ".", "?" or "!".
        TextCase{{M + "Hi", ".", M + "How", M + "are", M + "you", "?", M + "fine"},
                 "Hi. How are you? fine", "Hi. How are you? fine", "Hi. How are you? fine"},
        // Special tokens vanish; <unk> stays.
        TextCase{{"<|nospeech|>", M + "ok", "<unk>", "<blk>"}, "ok<unk>", "ok<unk>", "ok<unk>"},
        TextCase{{}, "", "", ""}));

TEST(PieceText, SpecialTokensLeaveNoItemAndUnkKeepsOne) {
  auto d = decode({"<pad>", M + "ok", "<unk>", "<>"});
  EXPECT_EQ(texts(d.items), (std::vector<std::string>{" ok", "<unk>"}));
}

TEST(PieceText, TimesCountEightFeatureFramesPerStep) {
  // Steps 2, 2 and 5: the second token shares its step with the first, so the first span is empty.
  auto d = decode({M + "a", M + "b", M + "c"}, {2, 2, 5});
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_FLOAT_EQ(d.items[0].start, 0.16f);
  EXPECT_FLOAT_EQ(d.items[0].end, 0.16f);
  EXPECT_FLOAT_EQ(d.items[1].end, 0.40f);
  EXPECT_FLOAT_EQ(d.items[2].start, 0.40f);
  EXPECT_FLOAT_EQ(d.items[2].end, 0.41f);  // the last token: start + 0.01
}

TEST(PieceText, OutOfRangeTokensAreSkippedButKeepTheirNeighboursTimes) {
  TokenVocab vocab{{M + "a", M + "b"}};
  auto [text, items] = tokens_to_text(vocab, {0, 7, 1}, {1, 3, 6}, {1, 1, 1}, 160, 16000);
  EXPECT_EQ(text, "a b");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FLOAT_EQ(items[0].end, 0.24f);  // the skipped token's step still ends the first span
}

TEST(Grouping, WordsAndSentencesCarryTheirSpans) {
  std::vector<TimedToken> items{{" the", 0.0f, 0.1f}, {" the", 0.1f, 0.2f}, {" cat", 0.2f, 0.3f},
                                {".", 0.3f, 0.35f},   {" ok", 0.5f, 0.6f}};
  auto words = group_words(items);
  ASSERT_EQ(texts(words), (std::vector<std::string>{"the", "cat", ".", "ok"}));
  EXPECT_FLOAT_EQ(words[0].end, 0.1f);  // the kept first "the" keeps its own times
  EXPECT_FLOAT_EQ(words[1].start, 0.2f);
  auto sentences = timestamps(items, TimestampMode::Sentences);
  ASSERT_EQ(texts(sentences), (std::vector<std::string>{"the cat.", "ok"}));
  EXPECT_FLOAT_EQ(sentences[0].start, 0.0f);
  EXPECT_FLOAT_EQ(sentences[0].end, 0.35f);
  EXPECT_FLOAT_EQ(sentences[1].start, 0.5f);
}

TEST(Grouping, WhitespaceItemsEndTheWord) {
  std::vector<TimedToken> items{{" well", 0.0f, 0.1f}, {" ", 0.1f, 0.2f}, {"-", 0.2f, 0.3f}, {"known", 0.3f, 0.4f}};
  auto words = group_words(items);
  ASSERT_EQ(texts(words), (std::vector<std::string>{"well", "-known"}));
  EXPECT_FLOAT_EQ(words[0].end, 0.1f);
}

TEST(Grouping, DecodePieceReplacesOnlyTheMark) {
  EXPECT_EQ(decode_piece(M + "a" + M + M + "b_c"), " a  b_c");
}

}  // namespace
