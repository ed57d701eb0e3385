// Our features against the numpy reference (tools/mel_reference.py) on real speech from espeak-ng.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "parakeet-core/audio.hpp"
#include "tiny_model.hpp"

namespace {

// Reads raw 32-bit floats in machine byte order. Trailing bytes short of a whole float are
// dropped.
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
  // espeak-ng writes the speech, and the reference script turns the WAV into both the sample file
  // and its features.
  ASSERT_NO_FATAL_FAILURE(tiny_model::run_or_fail(fmt::format(
      "espeak-ng -w {} \"Dictation turns speech into text. The quick brown fox jumps over the lazy dog.\"",
      wav.string())));
  ASSERT_NO_FATAL_FAILURE(tiny_model::run_or_fail(
      fmt::format("{} {}/tools/mel_reference.py --wav {} --samples-out {} --features-out {} > /dev/null",
                  SAYLOOM_PYTHON3, SAYLOOM_SOURCE_DIR, wav.string(), (dir / "samples.f32").string(),
                  (dir / "reference.f32").string())));
  const auto speech = read_f32(dir / "samples.f32");
  // More than 16000 samples, over one second at 16 kHz.
  ASSERT_GT(speech.size(), 16000u);
  // As spoken, and repeated to a recording long enough that its spectra are split over threads.
  for (int repeats : {1, 4}) {
    SCOPED_TRACE(repeats);
    std::vector<float> samples;
    for (int r = 0; r < repeats; ++r) samples.insert(samples.end(), speech.begin(), speech.end());
    std::vector<float> reference;
    if (repeats == 1) {
      reference = read_f32(dir / "reference.f32");
    } else {
      // The repeated samples are written out so the reference is computed on exactly the same
      // input.
      std::ofstream(dir / "long.f32", std::ios::binary)
          .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
      ASSERT_NO_FATAL_FAILURE(tiny_model::run_or_fail(
          fmt::format("{} {}/tools/mel_reference.py --samples-in {} --features-out {} > /dev/null", SAYLOOM_PYTHON3,
                      SAYLOOM_SOURCE_DIR, (dir / "long.f32").string(), (dir / "long-reference.f32").string())));
      reference = read_f32(dir / "long-reference.f32");
      // Over 1000 hops of 160 samples.
      ASSERT_GT(samples.size() / 160, 1000u);
    }
    auto ours = parakeet_core::extract_features(samples, 16000, 1, parakeet_core::PreprocessorConfig{});
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->data.size(), reference.size());
    // One frame per 160 samples plus one: 32000 samples would give 201 rows.
    ASSERT_EQ(ours->rows, samples.size() / 160 + 1);
    // The largest absolute difference over every value must stay under 1e-3.
    float max_diff = 0.0f;
    for (std::size_t i = 0; i < reference.size(); ++i)
      max_diff = std::max(max_diff, std::abs(ours->data[i] - reference[i]));
    EXPECT_LT(max_diff, 1e-3f);
  }
  // The temporary folder is removed only when no fatal assertion ended the test first.
  std::filesystem::remove_all(dir);
}

}  // namespace
