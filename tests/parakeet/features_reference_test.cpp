// Our features against the numpy reference (tools/mel_reference.py) on real speech from espeak-ng.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "parakeet-core/audio.hpp"
#include "tiny_model.hpp"

namespace {

std::vector<float> read_f32(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

TEST(MelReference, MatchesNumpyOnSpeechWithin1e3) {
  auto dir = tiny_model::fresh_dir("melref");
  const auto wav = dir / "speech.wav";
  ASSERT_NO_FATAL_FAILURE(tiny_model::run_or_fail(fmt::format(
      "espeak-ng -w {} \"Dictation turns speech into text. The quick brown fox jumps over the lazy dog.\"",
      wav.string())));
  ASSERT_NO_FATAL_FAILURE(tiny_model::run_or_fail(
      fmt::format("{} {}/tools/mel_reference.py --wav {} --samples-out {} --features-out {} > /dev/null",
                  SAYLOOM_PYTHON3, SAYLOOM_SOURCE_DIR, wav.string(), (dir / "samples.f32").string(),
                  (dir / "reference.f32").string())));
  auto samples = read_f32(dir / "samples.f32");
  auto reference = read_f32(dir / "reference.f32");
  ASSERT_GT(samples.size(), 16000u);

  auto ours = parakeet_core::extract_features(samples, 16000, 1, parakeet_core::PreprocessorConfig{});
  ASSERT_TRUE(ours);
  ASSERT_EQ(ours->data.size(), reference.size());
  ASSERT_EQ(ours->rows, samples.size() / 160 + 1);
  float max_diff = 0.0f;
  for (std::size_t i = 0; i < reference.size(); ++i) max_diff = std::max(max_diff, std::abs(ours->data[i] - reference[i]));
  EXPECT_LT(max_diff, 1e-3f);
  std::filesystem::remove_all(dir);
}

}  // namespace
