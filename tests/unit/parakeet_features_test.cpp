// Log-mel feature extraction: framing, window placement, filterbank and normalisation.
#include <gtest/gtest.h>

#include <cmath>

#include "parakeet-core/audio.hpp"

using namespace parakeet_core;

namespace {

std::vector<float> tone(std::size_t n, float hz, float amplitude = 0.3f) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = amplitude * std::sin(2.0f * 3.14159265f * hz * i / 16000.0f);
  return s;
}

TEST(MelFeatures, OneSecondGives101NormalisedFrames) {
  auto f = extract_features(tone(16000, 440.0f), 16000, 1, PreprocessorConfig{});
  ASSERT_TRUE(f) << f.error().display();
  EXPECT_EQ(f->rows, 101u);
  EXPECT_EQ(f->cols, 128u);
  for (std::size_t m = 0; m < 128; ++m) {
    double sum = 0, sq = 0;
    for (std::size_t t = 0; t < f->rows; ++t) sum += f->at(t, m);
    const double mean = sum / f->rows;
    for (std::size_t t = 0; t < f->rows; ++t) sq += (f->at(t, m) - mean) * (f->at(t, m) - mean);
    const double sd = std::sqrt(sq / (f->rows - 1));
    EXPECT_NEAR(mean, 0.0, 1e-4) << "bin " << m;
    EXPECT_LT(sd, 1.0) << "bin " << m;
    EXPECT_GT(sd, 0.99) << "bin " << m;
  }
  auto half = extract_features(tone(8000, 440.0f), 16000, 1, PreprocessorConfig{});
  ASSERT_TRUE(half);
  EXPECT_EQ(half->rows, 51u);
}

TEST(MelFeatures, EmptyAudioIsOneUnnormalisedFrameOfTheLogGuard) {
  auto f = extract_features({}, 16000, 1, PreprocessorConfig{});
  ASSERT_TRUE(f);
  ASSERT_EQ(f->rows, 1u);
  for (float v : f->data) EXPECT_FLOAT_EQ(v, -16.635532f);
}

TEST(MelFeatures, AnotherSampleRateIsRefused) {
  auto f = extract_features(tone(16000, 440.0f), 44100, 1, PreprocessorConfig{});
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().display(),
            "Audio processing error: Audio sample rate 44100 doesn't match expected 16000. Please resample your audio "
            "first.");
}

TEST(MelFeatures, StereoIsAveragedIncludingAShortLastGroup) {
  EXPECT_EQ(downmix_to_mono({1, 3, 5, 7, 9}, 2), (std::vector<float>{2, 6, 4.5f}));
  // Features of interleaved stereo equal those of its average.
  auto mono = tone(3200, 300.0f);
  std::vector<float> stereo;
  for (float s : mono) {
    stereo.push_back(s * 1.5f);
    stereo.push_back(s * 0.5f);
  }
  auto a = extract_features(stereo, 16000, 2, PreprocessorConfig{});
  auto b = extract_features(mono, 16000, 1, PreprocessorConfig{});
  ASSERT_TRUE(a && b);
  for (std::size_t i = 0; i < a->data.size(); ++i) ASSERT_NEAR(a->data[i], b->data[i], 1e-4) << i;
}

TEST(MelFeatures, PreemphasisUsesTheUnfilteredPreviousSample) {
  auto y = apply_preemphasis({1, 1, 1}, 0.97f);
  ASSERT_EQ(y.size(), 3u);
  EXPECT_FLOAT_EQ(y[0], 1.0f);
  EXPECT_NEAR(y[1], 0.03f, 1e-6);
  EXPECT_NEAR(y[2], 0.03f, 1e-6);
  EXPECT_TRUE(apply_preemphasis({}, 0.97f).empty());
}

TEST(MelFeatures, TheWindowStartsInThePaddingAndSitsAtTheBufferStart) {
  // One impulse at sample 0: the frame t sees it at buffer position 256 - 160·t (padding comes first).
  std::vector<float> impulse(1600, 0.0f);
  impulse[0] = 1.0f;
  auto p = stft_power(impulse, 512, 160, 400);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->rows, 257u);
  ASSERT_EQ(p->cols, 11u);
  const auto hann = [](int i) { return 0.5f - 0.5f * std::cos(6.2831855f * i / 399.0f); };
  // Frame 0 sees it at position 256, frame 1 at 96; frame 2 would need -64: it lies outside.
  EXPECT_NEAR(p->at(0, 0), hann(256) * hann(256), 1e-6);
  EXPECT_NEAR(p->at(0, 1), hann(96) * hann(96), 1e-6);
  EXPECT_FLOAT_EQ(p->at(0, 2), 0.0f);
  // An impulse's spectrum is flat: every bin of frame 0 has the same power.
  EXPECT_NEAR(p->at(200, 0), p->at(0, 0), 1e-6);
}

TEST(MelFeatures, FilterbankRowsAreScaledTrianglesUpTo8k) {
  auto fb = mel_filterbank(512, 128, 16000);
  ASSERT_EQ(fb.rows, 128u);
  ASSERT_EQ(fb.cols, 257u);
  EXPECT_NEAR(mel_to_hz(hz_to_mel(8000.0)), 8000.0, 1e-9);
  EXPECT_NEAR(hz_to_mel(1000.0), 15.0, 1e-12);
  for (float w : fb.data) EXPECT_GE(w, 0.0f);
  // Each row rises to one peak and falls; with area normalisation the upper rows get smaller weights.
  for (std::size_t m = 0; m < 128; ++m) {
    std::size_t peak = 0;
    for (std::size_t k = 1; k < 257; ++k)
      if (fb.at(m, k) > fb.at(m, peak)) peak = k;
    for (std::size_t k = 1; k <= peak; ++k) ASSERT_GE(fb.at(m, k), fb.at(m, k - 1)) << m;
    for (std::size_t k = peak + 1; k < 257; ++k) ASSERT_LE(fb.at(m, k), fb.at(m, k - 1)) << m;
  }
  float first_max = 0, last_max = 0;
  for (std::size_t k = 0; k < 257; ++k) {
    first_max = std::max(first_max, fb.at(10, k));
    last_max = std::max(last_max, fb.at(127, k));
  }
  EXPECT_GT(first_max, last_max);
  // The first filter spans 0 Hz to its second edge: bin 0 (0 Hz) has weight 0, bin 1 does not.
  EXPECT_FLOAT_EQ(fb.at(0, 0), 0.0f);
  EXPECT_GT(fb.at(0, 1), 0.0f);
}

}  // namespace
