// Reading "vocab.txt": one "<piece> <id>" per line.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <fstream>

#include <fmt/format.h>

#include "parakeet-core/vocab.hpp"

using namespace parakeet_core;

namespace {

// pieces is the expected table indexed by token id, with an entry for every id from 0 to the
// largest one seen.
struct VocabCase {
  const char* name;
  std::string text;
  std::vector<std::string> pieces;
};

// Names a failing row in gtest output instead of printing its bytes.
void PrintTo(const VocabCase& c, std::ostream* os) { *os << c.name; }

class VocabParsing : public ::testing::TestWithParam<VocabCase> {};

TEST_P(VocabParsing, BuildsTheTable) {
  auto v = parse_vocab(GetParam().text);
  ASSERT_TRUE(v) << v.error().display();
  EXPECT_EQ(v->pieces, GetParam().pieces);
}

// Gaps between ids are filled with empty pieces, and a repeated id keeps the later piece. Lines
// without exactly one separating space followed by an id are skipped ("a b 1", "c 2 ", a blank
// line, "nospace"), leaving only "d 0". A leading space gives an empty piece, "+1" is accepted, a
// CRLF ending is stripped, and a last line without a newline is still read.
INSTANTIATE_TEST_SUITE_P(
    Files, VocabParsing,
    ::testing::Values(VocabCase{"gaps", "a 0\nb 5\n", {"a", "", "", "", "", "b"}},
                      VocabCase{"later_wins", "a 0\nb 0\n", {"b"}},
                      VocabCase{"skipped_lines", "a b 1\nc 2 \n\nnospace\nd 0\n", {"d"}},
                      VocabCase{"leading_space_is_empty_text", "x 1\n 0\n", {"", "x"}},
                      VocabCase{"plus_sign", "a +1\n", {"", "a"}},
                      VocabCase{"crlf_and_no_final_newline", "a 0\r\nb 1", {"a", "b"}},
                      VocabCase{"word_mark", "\xE2\x96\x81the 0\n<unk> 1\n", {"\xE2\x96\x81the", "<unk>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Negative, fractional, non-numeric and overflowing ids are all errors of kind Config with the
// same message prefix, rather than lines that are skipped.
TEST(VocabParsing, RefusesIdentifiersThatAreNotNumbers) {
  for (const char* text : {"a -1\n", "a 1.0\n", "a x\n", "a 99999999999999999999999\n"}) {
    auto v = parse_vocab(text);
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.error().kind(), InferenceErrorKind::Config);
    EXPECT_TRUE(v.error().display().starts_with("Config error: Invalid token ID in vocab: ")) << v.error().display();
  }
}

// This id fits in 64 bits, so it gets past the number parsing and is refused by the size limit
// instead.
TEST(VocabParsing, RefusesAnIdentifierTooLargeForATable) {
  // Growing the table to such an id would exhaust memory.
  auto v = parse_vocab("a 18446744073709551614\n");
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind(), InferenceErrorKind::Config);
}

// Peak resident memory of this process so far, in KiB.
long peak_rss_kib() {
  // ru_maxrss is the peak so far, so the difference measured around a call only grows if that call
  // pushes memory past the earlier peak.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Each id lies above kMaxTokenId, including 1048576 after a valid "a 0", so the limit is checked
// before the table is resized; the 16 MiB and five-second bounds detect any allocation that
// happens first.
TEST(VocabParsing, RefusesOutOfProportionIdentifiersBeforeAllocating) {
  for (const char* text : {"a 200000000\n", "a 4294967295\n", "a 0\nb 1048576\n"}) {
    const long before = peak_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    auto v = parse_vocab(text);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.error().kind(), InferenceErrorKind::Config);
    EXPECT_TRUE(v.error().display().starts_with("Config error: Invalid token ID in vocab: ")) << v.error().display();
    EXPECT_LT(peak_rss_kib() - before, 16 * 1024) << text;  // a refused table costs no memory
    EXPECT_LT(took, std::chrono::seconds(5)) << text;  // the old growth took many seconds
  }
}

// The limit is inclusive: an id equal to kMaxTokenId gives a table of kMaxTokenId + 1 entries with
// the piece at the end.
TEST(VocabParsing, AcceptsTheLargestIdentifierItAllows) {
  auto v = parse_vocab(fmt::format("a {}\n", kMaxTokenId));
  ASSERT_TRUE(v) << v.error().display();
  EXPECT_EQ(v->size(), kMaxTokenId + 1);
  EXPECT_EQ(v->pieces.back(), "a");
}

// Text that is not UTF-8 fails the whole file with the read-error prefix, not just the bad line.
TEST(VocabParsing, RefusesTextThatIsNotUtf8) {
  auto v = parse_vocab("a 0\n\xFF\xFE 1\n");
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().display().starts_with("Config error: Failed to read vocab file: ")) << v.error().display();
}

// A missing file's message carries the operating system's error text and code.
TEST(VocabFile, ReadsAFileAndReportsAMissingOne) {
  auto dir = std::filesystem::temp_directory_path() / ("sayloom-vocab-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "vocab.txt") << "\xE2\x96\x81hi 0\n<blk> 1\n";
  auto v = load_vocab(dir / "vocab.txt");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size(), 2u);
  auto missing = load_vocab(dir / "absent.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Config error: Failed to open vocab file: No such file or directory (os error 2)");
  std::filesystem::remove_all(dir);
}

}  // namespace
