/*
 * Tests the conversion of audio to 16 kHz mono: the block sizes chosen for each input rate, output
 * lengths, the pass-through at 16 kHz, tone quality and alias removal, and a streaming resampler
 * that must match the one-shot conversion block for block. Inputs come from sine(), and quality is
 * measured by fitting the known tone back out of the output and by rms over a window that leaves
 * out both ends. ScriptedConverter is handed to StreamingResampler in place of the real block
 * converter, so a failure can be put on a chosen call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "audio/resample.hpp"

using namespace audio::resample;

namespace {

// Holds amplitude*sin(2*pi*freq*i/rate) for i in [0, n); at amplitude 0.5 the RMS over whole
// cycles is 0.5/sqrt(2), about 0.354, the level the tone test expects.
std::vector<float> sine(double freq, std::uint32_t rate, std::size_t n, double amplitude = 0.5) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq * i / rate));
  return v;
}

// Fits a*sin + b*cos at freq to x[from, to) and returns the SNR of the fit against what remains.
double sine_snr_db(const std::vector<float>& x, double freq, std::uint32_t rate, std::size_t from, std::size_t to) {
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double w = 2.0 * std::numbers::pi * freq * i / rate, s = std::sin(w), c = std::cos(w);
    ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c;
  }
  // Solves the 2x2 least-squares normal equations for the sine and cosine weights by Cramer's
  // rule.
  const double det = ss * cc - sc * sc, a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  double signal = 0, noise = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double w = 2.0 * std::numbers::pi * freq * i / rate;
    const double fit = a * std::sin(w) + b * std::cos(w);
    signal += fit * fit;
    noise += (x[i] - fit) * (x[i] - fit);
  }
  // A noise sum of zero gives an infinite ratio, which still passes a greater-than check.
  return 10.0 * std::log10(signal / noise);
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double s = 0;
  for (std::size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
  // Divides by the window length, so from must be less than to.
  return std::sqrt(s / double(to - from));
}

}  // namespace

struct BlockRow {
  std::uint32_t rate;
  std::size_t chunk_in, chunk_out;
};

class ResampleBlockSizes : public ::testing::TestWithParam<BlockRow> {};

TEST_P(ResampleBlockSizes, ConverterTakesAndGivesTheTableSizes) {
  const auto row = GetParam();
  // Every row keeps chunk_out / chunk_in equal to 16000 / rate: 44100 takes 1323 and gives 1323 *
  // 16000 / 44100 = 480, 48000 takes 1026 and gives 342, and 8000 takes 1024 and gives 2048.
  const auto sizes = block_sizes(row.rate, kTargetRate, kWantedChunk);
  EXPECT_EQ(sizes.chunk_in, row.chunk_in);
  EXPECT_EQ(sizes.chunk_out, row.chunk_out);
  auto converter = make_fft_converter(row.rate, kTargetRate, kWantedChunk);
  ASSERT_TRUE(converter) << converter.error();
  ASSERT_EQ((*converter)->chunk_in(), row.chunk_in);
  auto out = (*converter)->process(std::vector<float>(row.chunk_in, 0.25f));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->size(), row.chunk_out);
  // A block one sample short of chunk_in must be refused rather than padded.
  EXPECT_FALSE((*converter)->process(std::vector<float>(row.chunk_in - 1, 0.0f)));
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampleBlockSizes,
                         ::testing::Values(BlockRow{8000, 1024, 2048}, BlockRow{22050, 1323, 960},
                                           BlockRow{24000, 1026, 684}, BlockRow{32000, 1024, 512},
                                           BlockRow{44100, 1323, 480}, BlockRow{48000, 1026, 342},
                                           BlockRow{96000, 1026, 171}));

struct LengthRow {
  std::uint32_t rate;
  std::size_t in, out;
};

class ResampleLengths : public ::testing::TestWithParam<LengthRow> {};

// Whole blocks give chunk_out each; the padded tail gives only its own share.
TEST_P(ResampleLengths, OutputLengthFollowsBlocksAndTail) {
  const auto row = GetParam();
  auto out = resample_to_16khz_mono(sine(440, row.rate, row.in), row.rate);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ(out->size(), row.out);
}

// At 48000, 2052 samples are two blocks, 2 * 342 = 684; 1027 is one block plus one sample, whose
// share rounds up to one more, 343; 1000 alone is 333.3, rounded up to 334. One second at 44100 is
// 33 blocks of 480 (15840) plus a 441-sample tail worth 160, giving 16000.
INSTANTIATE_TEST_SUITE_P(Cases, ResampleLengths,
                         ::testing::Values(LengthRow{48000, 2052, 684}, LengthRow{48000, 1000, 334},
                                           LengthRow{48000, 1027, 343}, LengthRow{44100, 44100, 16000},
                                           LengthRow{48000, 48000, 16000}, LengthRow{32000, 32000, 16000},
                                           LengthRow{22050, 22050, 16000}, LengthRow{8000, 8000, 16000},
                                           LengthRow{96000, 96000, 16000}, LengthRow{48000, 0, 0}));

TEST(Resample, SixteenKilohertzIsReturnedUnchanged) {
  const auto in = sine(300, 16000, 777);
  auto out = resample_to_16khz_mono(in, 16000);
  ASSERT_TRUE(out);
  // At the target rate the samples come back equal, not just the same in number.
  EXPECT_EQ(*out, in);
  auto empty = resample_to_16khz_mono({}, 16000);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Resample, RateZeroIsRefused) {
  auto out = resample_to_16khz_mono(std::vector<float>(100, 0.1f), 0);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), AppErrorKind::Audio);
  EXPECT_TRUE(out.error().payload().starts_with("Resampler creation failed: ")) << out.error().payload();
  auto streaming = StreamingResampler::create(0);
  ASSERT_FALSE(streaming);
  EXPECT_TRUE(streaming.error().payload().starts_with("Resampler creation failed: "));
}

struct ToneRow {
  std::uint32_t rate;
  double freq;
};

class ResampleTones : public ::testing::TestWithParam<ToneRow> {};

// A tone in the pass band comes out clean across block edges; one above 8 kHz is filtered out
// instead of folding back into the speech band.
TEST_P(ResampleTones, PassBandIsCleanAndAliasesAreRemoved) {
  const auto row = GetParam();
  // Two seconds of input at any rate give 32000 output samples, and the measured window
  // 2000..30000 leaves 2000 samples out at each end.
  auto out = resample_to_16khz_mono(sine(row.freq, row.rate, row.rate * 2), row.rate);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 32000u);
  // Tones below 7000 Hz must keep their level (0.354 RMS within 0.005) at over 85 dB SNR; 8200,
  // 12000 and 15000 Hz lie above 8000 Hz, half the target rate, and must fall below 1e-4 RMS.
  if (row.freq < 7000) {
    EXPECT_GT(sine_snr_db(*out, row.freq, 16000, 2000, 30000), 85.0);
    EXPECT_NEAR(rms(*out, 2000, 30000), 0.5 / std::sqrt(2.0), 0.005);
  } else {
    EXPECT_LT(rms(*out, 2000, 30000), 1e-4);
  }
}

INSTANTIATE_TEST_SUITE_P(Tones, ResampleTones,
                         ::testing::Values(ToneRow{48000, 1000}, ToneRow{44100, 1000}, ToneRow{8000, 1000},
                                           ToneRow{48000, 6000}, ToneRow{48000, 8200}, ToneRow{48000, 12000},
                                           ToneRow{44100, 15000}));

TEST(StreamingResample, PartialBlocksWaitInPending) {
  auto r = StreamingResampler::create(48000);
  ASSERT_TRUE(r);
  // Pieces of 500 and 500 leave 1000 waiting and produce nothing; the 100 makes 1100, one
  // 1026-sample block becomes 342 samples, and 1100 - 1026 = 74 stay pending.
  EXPECT_EQ(r->chunk_in(), 1026u);
  std::vector<std::size_t> sizes;
  for (std::size_t n : {500u, 500u, 100u}) {
    auto out = r->process(std::vector<float>(n, 0.1f));
    ASSERT_TRUE(out);
    sizes.push_back(out->size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 0, 342}));
  EXPECT_EQ(r->pending_size(), 74u);
}

TEST(StreamingResample, PassesSixteenKilohertzThrough) {
  auto r = StreamingResampler::create(16000);
  ASSERT_TRUE(r);
  const auto piece = sine(200, 16000, 123);
  auto out = r->process(piece);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, piece);
  // At 16 kHz nothing is held back, so even a 123-sample piece comes out whole.
  EXPECT_EQ(r->pending_size(), 0u);
}

// Pieces of any size give, block for block, the same samples as the one-shot conversion; a long
// recording, which the one-shot conversion splits into runs converted side by side, too.
TEST(StreamingResample, MatchesTheOneShotConversion) {
  for (const std::size_t seconds : {1u, 30u}) {
    SCOPED_TRACE(seconds);
    const auto in = sine(1234, 44100, seconds * 44100);
    auto whole = resample_to_16khz_mono(in, 44100);
    ASSERT_TRUE(whole);
    auto r = StreamingResampler::create(44100);
    ASSERT_TRUE(r);
    // A fixed seed gives the same piece sizes on every run; a size of 0 leaves pos where it is,
    // and the loop draws again.
    std::mt19937 rng(7);
    std::vector<float> streamed;
    for (std::size_t pos = 0; pos < in.size();) {
      const std::size_t n = std::min<std::size_t>(in.size() - pos, rng() % 3000);
      auto out = r->process(std::span(in).subspan(pos, n));
      ASSERT_TRUE(out);
      streamed.insert(streamed.end(), out->begin(), out->end());
      pos += n;
    }
    // Streaming emits only whole 1323-sample blocks and never pads the tail, so one second gives
    // 33 * 480 = 15840 samples against the one-shot 16000, and only that common prefix is
    // compared.
    const std::size_t full_blocks = in.size() / 1323;
    ASSERT_EQ(streamed.size(), full_blocks * 480u);
    ASSERT_GE(whole->size(), streamed.size());
    EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), whole->begin())) << "first difference at "
        << (std::mismatch(streamed.begin(), streamed.end(), whole->begin()).first - streamed.begin());
  }
}

namespace {

// Passes every 2nd sample through; fails the calls listed in fail_on (1-based).
class ScriptedConverter : public BlockConverter {
public:
  explicit ScriptedConverter(std::vector<int> fail_on, std::vector<std::vector<float>>* seen)
      : fail_on_(std::move(fail_on)), seen_(seen) {}
  std::size_t chunk_in() const override { return 4; }
  std::size_t chunk_out() const override { return 2; }
  std::span<const float> carried() const override { return {}; }
  // The failure list is checked before the block is recorded, so seen holds only blocks that were
  // converted.
  std::expected<void, std::string> process(std::span<const float> block, std::span<float> out) override {
    ++calls_;
    if (std::find(fail_on_.begin(), fail_on_.end(), calls_) != fail_on_.end())
      return std::unexpected(std::string("scripted failure"));
    seen_->emplace_back(block.begin(), block.end());
    // Samples 0 and 2 of each 4-sample block are kept, so {4,5,6,7} becomes {4,6}.
    out[0] = block[0];
    out[1] = block[2];
    return {};
  }

private:
  std::vector<int> fail_on_;
  std::vector<std::vector<float>>* seen_;
  int calls_ = 0;
};

}  // namespace

// A block that fails is tried again later, but the blocks converted before it in the same call
// are neither converted twice nor lost.
TEST(StreamingResample, FailureDoesNotRepeatConvertedBlocks) {
  std::vector<std::vector<float>> seen;
  StreamingResampler r(std::make_unique<ScriptedConverter>(std::vector<int>{2}, &seen));
  const std::vector<float> in{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Call 1 converts {0..3}, then call 2 fails on {4..7}; the error is returned, and the {0,2}
  // already made comes out with the next successful call.
  auto first = r.process(in);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().display(), "Audio error: Streaming resample failed: scripted failure");
  auto second = r.process(std::vector<float>{13, 14, 15});
  ASSERT_TRUE(second) << second.error().display();
  // Adding 13..15 completes the blocks 4..7, 8..11 and 12..15 on calls 3 to 5; the output starts
  // with the held {0,2}, and seen shows no block twice.
  EXPECT_EQ(*second, (std::vector<float>{0, 2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(seen, (std::vector<std::vector<float>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}}));
  EXPECT_EQ(r.pending_size(), 0u);
}
