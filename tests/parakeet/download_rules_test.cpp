// The pure rules of the Parakeet download: progress against the fixed total, temporary names and
// the mismatch text.
#include <gtest/gtest.h>

#include "parakeet/models_download.hpp"

namespace pm = parakeet::models;

namespace {

// Each case's percentage is the running count divided by the fixed total of 670479942, times 100.
// The encoder's 652183999 bytes come to about 97.27. At or past the total, as with 700000000, the
// value stays at exactly 100.
TEST(ParakeetDownloadProgress, CountsAgainstTheFixedTotalAndCapsAtOneHundred) {
  struct Case {
    std::uint64_t running;
    double percentage;
  } cases[] = {
      {0, 0.0},
      {652183999, 652183999.0 / 670479942.0 * 100.0},  // the encoder complete
      {670479941, 670479941.0 / 670479942.0 * 100.0},
      {670479942, 100.0},
      {700000000, 100.0},  // files larger than expected
  };
  for (const auto& c : cases) {
    const auto p = pm::download_progress(c.running);
    EXPECT_EQ(p, (model_hub::DownloadProgress{"Parakeet TDT 0.6B v3", c.running, 670479942u, c.percentage}))
        << c.running;
  }
}

// Only the last extension is replaced, so ".int8" survives in the model names, and "vocab.txt"
// becomes "vocab.download.tmp".
TEST(ParakeetDownloadNames, TheLastExtensionBecomesDownloadTmp) {
  const std::pair<const char*, const char*> cases[] = {
      {"/m/encoder-model.int8.onnx", "/m/encoder-model.int8.download.tmp"},
      {"/m/decoder_joint-model.int8.onnx", "/m/decoder_joint-model.int8.download.tmp"},
      {"/m/vocab.txt", "/m/vocab.download.tmp"},
  };
  for (const auto& [target, temp] : cases) EXPECT_EQ(pm::temp_path_for(target), temp);
}

// A 64-character digest shows its first sixteen characters. A shorter one such as "abc" appears
// whole but is still followed by "...".
TEST(ParakeetDownloadNames, MismatchTextCutsEachDigestToSixteen) {
  EXPECT_EQ(pm::checksum_mismatch_text("vocab.txt", std::string(64, 'A'), std::string(64, 'b')),
            "Checksum mismatch for vocab.txt. Expected AAAAAAAAAAAAAAAA..., got bbbbbbbbbbbbbbbb...");
  EXPECT_EQ(pm::checksum_mismatch_text("vocab.txt", "abc", std::string(64, 'b')),
            "Checksum mismatch for vocab.txt. Expected abc..., got bbbbbbbbbbbbbbbb...");
}

}  // namespace
