// 60 s of a 1 kHz sine at 48 kHz, converted to 16 kHz by our converter and by libsoxr's "HQ"
// in the same run. Prints both times (best of several runs), their ratio, and each result's SNR
// against the fitted 1 kHz sine (block edges and the filter's delay excluded).
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "audio/resample.hpp"
#include "logging/logger.hpp"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr double kTone = 1000.0;
constexpr int kRuns = 7;

double snr_db(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double w = 2.0 * std::numbers::pi * kTone * i / 16000.0, s = std::sin(w), c = std::cos(w);
    ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c;
  }
  const double det = ss * cc - sc * sc, a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  double signal = 0, noise = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double w = 2.0 * std::numbers::pi * kTone * i / 16000.0;
    const double fit = a * std::sin(w) + b * std::cos(w);
    signal += fit * fit;
    noise += (x[i] - fit) * (x[i] - fit);
  }
  return 10.0 * std::log10(signal / noise);
}

template <typename F>
double time_ms(F&& fn) {
  const auto t = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main() {
  logging::init("warn");
  std::vector<float> input(static_cast<std::size_t>(kRate) * 60);
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * kTone * i / kRate));

  std::vector<float> ours;
  const auto run_ours = [&] {
    auto out = audio::resample::resample_to_16khz_mono(input, kRate);
    if (!out) {
      std::fprintf(stderr, "%s\n", out.error().display().c_str());
      std::exit(1);
    }
    ours = std::move(*out);
  };

  std::vector<float> theirs(input.size() / 3 + 64);
  std::size_t theirs_len = 0;
  const auto io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const auto quality = soxr_quality_spec(SOXR_HQ, 0);
  const auto run_soxr = [&] {
    const soxr_error_t err = soxr_oneshot(kRate, 16000, 1, input.data(), input.size(), nullptr, theirs.data(),
                                          theirs.size(), &theirs_len, &io, &quality, nullptr);
    if (err) {
      std::fprintf(stderr, "soxr: %s\n", err);
      std::exit(1);
    }
  };
  // Alternating runs, best of each, so that a busy machine slows both alike.
  double ours_ms = 1e300, soxr_ms = 1e300;
  for (int i = 0; i < kRuns; ++i) {
    ours_ms = std::min(ours_ms, time_ms(run_ours));
    soxr_ms = std::min(soxr_ms, time_ms(run_soxr));
  }
  theirs.resize(theirs_len);

  const std::size_t edge = 1600;  // 0.1 s at each end
  const double ours_snr = snr_db(ours, edge, ours.size() - edge);
  const double soxr_snr = snr_db(theirs, edge, theirs.size() - edge);
  const double ratio = ours_ms / soxr_ms;
  std::printf("ours: %.2f ms, %zu samples, snr %.1f dB\n", ours_ms, ours.size(), ours_snr);
  std::printf("soxr HQ: %.2f ms, %zu samples, snr %.1f dB\n", soxr_ms, theirs.size(), soxr_snr);
  std::printf("ratio: %.2f snr_db: %.1f\n", ratio, ours_snr);
  return 0;
}
