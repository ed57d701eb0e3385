/*
 * Turns raw samples into normalised log-mel features in the order extract_features calls the
 * steps. It checks the sample rate, downmixes and applies pre-emphasis. It then computes per-frame
 * power spectra across a few threads and applies a triangular mel filterbank only over each
 * filter's non-zero band. Last come a guarded natural log and per-mel standardisation across all
 * frames. Eigen reads the frame-major spectrum buffer as a column-major [bins, frames] matrix, so
 * this path makes no transpose; stft_power makes one only for callers that want [bins, frames]
 * row-major.
 */
#include "parakeet-core/audio.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include <Eigen/Dense>
#include <fmt/format.h>
#include <kiss_fftr.h>

namespace parakeet_core {
namespace {

constexpr double kMelBreakHz = 1000.0;
constexpr double kHzPerMel = 66.66666666666667;        // 200/3 Hz per mel below the break
constexpr double kMelAtBreak = 14.999999999999998;     // 1000 / (200/3)
constexpr double kLogStep = 0.06875177742094912;       // ln(6.4) / 27
constexpr float kLogGuard = 5.9604645e-08f;            // 2^-24
constexpr float kNormEpsilon = 1e-5f;
// At most this many threads for the spectra, each given at least this many frames (10 ms each).
constexpr std::size_t kMaxStftThreads = 4;
constexpr std::size_t kFramesPerThread = 500;

// Symmetric window: the divisor is n-1, not n, so w[0] and w[n-1] are both 0 and the peak of 1
// sits in the middle.
std::vector<float> hann_window(std::size_t n) {
  std::vector<float> w(n);
  const float denom = static_cast<float>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    w[i] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(i) / denom);
  }
  return w;
}

// Lets a unique_ptr release a kiss_fftr plan with kiss_fftr_free on every exit from a worker.
struct FftrFree {
  void operator()(kiss_fftr_cfg c) const { kiss_fftr_free(c); }
};

}  // namespace

// Linear below 1000 Hz and logarithmic above, meeting at 15 mel: 500 Hz gives 7.5 mel, and 6400 Hz
// gives 15 + ln(6.4)/kLogStep = 42 mel.
double hz_to_mel(double hz) {
  if (hz < kMelBreakHz) return hz / kHzPerMel;
  return kMelAtBreak + std::log(hz / kMelBreakHz) / kLogStep;
}

// Exact inverse of hz_to_mel, split at the same 15 mel: 7.5 mel gives 500 Hz and 42 mel gives 6400
// Hz.
double mel_to_hz(double mel) {
  if (mel < kMelAtBreak) return kHzPerMel * mel;
  return kMelBreakHz * std::exp((mel - kMelAtBreak) * kLogStep);
}

std::vector<float> downmix_to_mono(const std::vector<float>& samples, std::uint16_t channels) {
  // With one channel or fewer, the samples are returned as an unchanged copy.
  if (channels <= 1) return samples;
  std::vector<float> out;
  out.reserve((samples.size() + channels - 1) / channels);
  // Each group of channels becomes one average. A trailing partial group is still divided by the
  // full channel count, so stereo [0.2, 0.4, 0.6] gives [0.3, 0.3].
  for (std::size_t i = 0; i < samples.size(); i += channels) {
    float sum = 0.0f;
    for (std::size_t j = i; j < std::min(samples.size(), i + channels); ++j) sum += samples[j];
    out.push_back(sum / static_cast<float>(channels));
  }
  return out;
}

std::vector<float> apply_preemphasis(const std::vector<float>& x, float coefficient) {
  std::vector<float> y(x.size());
  if (x.empty()) return y;
  // The first sample has no predecessor and is kept as it is; with coefficient 0.97, [1, 1]
  // becomes [1, 0.03].
  y[0] = x[0];
  for (std::size_t i = 1; i < x.size(); ++i) y[i] = x[i] - coefficient * x[i - 1];
  return y;
}

namespace {

// The power spectrum frame by frame: [frames, bins] row-major, i.e. [bins, frames] column-major.
InferResult<Matrix> stft_power_by_frame(const std::vector<float>& samples, std::size_t n_fft, std::size_t hop_length,
                                        std::size_t win_length) {
  const std::size_t pad = n_fft / 2;
  const std::size_t padded_len = samples.size() + 2 * pad;
  // Centring pads n_fft/2 on each side. With 16000 samples, n_fft 512 and hop 160, the padded
  // length is 16512 and frames = (16512 - 512) / 160 + 1 = 101, each with 257 bins.
  const std::size_t frames = (padded_len - n_fft) / hop_length + 1;
  const std::size_t bins = n_fft / 2 + 1;

  const auto window = hann_window(win_length);
  // Each frame's spectrum is written contiguously: [frames, bins] row-major.
  std::vector<float> by_frame(frames * bins);
  // Frames are independent, so a long recording is split over a few threads; each needs its own
  // plan, since a kiss_fftr plan holds scratch space.
  const std::size_t threads =
      std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), kMaxStftThreads), 1,
                              std::max<std::size_t>(1, frames / kFramesPerThread));
  // By the thread count above, 101 frames get one thread, while 3000 frames on eight cores get
  // min(8, 4) = 4, since the cap frames/500 is 6; a hardware count of 0 is raised to 1. The flags
  // are chars rather than vector<bool>, because packed bits would make writes to separate flags
  // touch the same byte.
  std::vector<char> plan_failed(threads, 0);
  auto run_frames = [&](std::size_t worker, std::size_t first, std::size_t last) {
    // Each worker allocates its own plan. On failure it marks only its own flag and leaves its
    // frames unwritten; the error is reported after all workers have joined.
    std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, FftrFree> cfg(
        kiss_fftr_alloc(static_cast<int>(n_fft), 0, nullptr, nullptr));
    if (!cfg) {
      plan_failed[worker] = 1;
      return;
    }
    std::vector<float> buffer(n_fft);
    std::vector<kiss_fft_cpx> spectrum(bins);
    // The padded signal is never built: position p of it is samples[p - pad] inside, zero outside.
    for (std::size_t t = first; t < last; ++t) {
      // Re-zeroing keeps the part beyond win_length, and anything past the padded end, at zero.
      std::fill(buffer.begin(), buffer.end(), 0.0f);
      const std::size_t start = t * hop_length;
      // Only the first win_length entries of the n_fft buffer receive windowed samples, and n also
      // stops at the end of the padded signal for the last frames.
      const std::size_t n = std::min(win_length, padded_len - start);
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t p = start + i;
        if (p >= pad && p - pad < samples.size()) buffer[i] = samples[p - pad] * window[i];
      }
      kiss_fftr(cfg.get(), buffer.data(), spectrum.data());
      // Each frame writes a disjoint row, so the workers share by_frame without a lock.
      float* row = &by_frame[t * bins];
      for (std::size_t k = 0; k < bins; ++k) row[k] = spectrum[k].r * spectrum[k].r + spectrum[k].i * spectrum[k].i;
    }
  };
  {
    // The jthreads join when this block ends, which must happen before plan_failed or by_frame is
    // read.
    std::vector<std::jthread> workers;
    // Each worker gets ceil(frames/threads) frames and the calling thread does the first share;
    // when the split rounds up, later shares can be empty.
    const std::size_t per = (frames + threads - 1) / threads;
    for (std::size_t w = 1; w < threads; ++w)
      workers.emplace_back(run_frames, w, std::min(frames, w * per), std::min(frames, (w + 1) * per));
    run_frames(0, 0, std::min(frames, per));
  }
  if (std::find(plan_failed.begin(), plan_failed.end(), 1) != plan_failed.end())
    return infer_fail(InferenceError::audio(fmt::format("FFT failed: no real FFT plan for length {}", n_fft)));
  return Matrix{frames, bins, std::move(by_frame)};
}

}  // namespace

InferResult<Matrix> stft_power(const std::vector<float>& samples, std::size_t n_fft, std::size_t hop_length,
                               std::size_t win_length) {
  auto by_frame = stft_power_by_frame(samples, n_fft, hop_length, win_length);
  if (!by_frame) return by_frame;
  const std::size_t frames = by_frame->rows, bins = by_frame->cols;
  // The public layout is [bins, frames] row-major, so the frame-major result is transposed element
  // by element: power[k][t] = by_frame[t][k].
  Matrix power{bins, frames, std::vector<float>(bins * frames)};
  for (std::size_t t = 0; t < frames; ++t)
    for (std::size_t k = 0; k < bins; ++k) power.data[k * frames + t] = by_frame->data[t * bins + k];
  return power;
}

Matrix mel_filterbank(std::size_t n_fft, std::size_t n_mels, std::size_t sample_rate) {
  const std::size_t bins = n_fft / 2 + 1;
  const double sr = static_cast<double>(sample_rate);
  const double mel_min = hz_to_mel(0.0);
  const double mel_max = hz_to_mel(sr / 2.0);
  // The band edges are n_mels + 2 points equally spaced in mel from 0 Hz to the Nyquist frequency,
  // converted back to Hz. Filter m rises from hz[m] to a peak at hz[m+1] and falls to zero at
  // hz[m+2].
  std::vector<double> hz(n_mels + 2);
  for (std::size_t j = 0; j < n_mels + 2; ++j) {
    double m = static_cast<double>(j) * (mel_max - mel_min) / static_cast<double>(n_mels + 1) + mel_min;
    hz[j] = mel_to_hz(m);
  }
  std::vector<double> diff(n_mels + 1);
  for (std::size_t j = 0; j + 1 < hz.size(); ++j) diff[j] = hz[j + 1] - hz[j];

  Matrix fb{n_mels, bins, std::vector<float>(n_mels * bins, 0.0f)};
  for (std::size_t m = 0; m < n_mels; ++m) {
    // Scaling by 2 / (hz[m+2] - hz[m]) gives each triangle unit area whatever its width.
    const float norm = static_cast<float>(2.0 / (hz[m + 2] - hz[m]));
    for (std::size_t k = 0; k < bins; ++k) {
      // Bin k sits at k * sr / n_fft Hz, which is 31.25 Hz per bin for 16000 Hz and n_fft 512.
      const double f = static_cast<double>(k) * sr / static_cast<double>(n_fft);
      const double lower = (f - hz[m]) / diff[m];
      const double upper = (hz[m + 2] - f) / diff[m + 1];
      // lower is NaN (0/0) when two edges coincide and f lies on them, and then the falling side
      // is used. Negative weights outside the triangle are cut to 0, and any NaN left over becomes
      // 0.
      double w = std::isnan(lower) ? upper : std::min(lower, upper);
      w = std::max(0.0, w);
      if (std::isnan(w)) w = 0.0;
      fb.at(m, k) = static_cast<float>(w) * norm;
    }
  }
  return fb;
}

InferResult<Matrix> extract_features(std::vector<float> samples, std::uint32_t sample_rate, std::uint16_t channels,
                                     const PreprocessorConfig& config) {
  // Nothing is resampled: a rate other than the configured one fails before any work is done.
  if (sample_rate != config.sampling_rate) {
    return infer_fail(InferenceError::audio(fmt::format(
        "Audio sample rate {} doesn't match expected {}. Please resample your audio first.", sample_rate,
        config.sampling_rate)));
  }
  if (channels > 1) samples = downmix_to_mono(samples, channels);
  samples = apply_preemphasis(samples, config.preemphasis);
  // The spectrum is taken directly, not through stft_power, which skips that function's transpose.
  auto power = stft_power_by_frame(samples, config.n_fft, config.hop_length, config.win_length);
  if (!power) return std::unexpected(power.error());
  const auto fb = mel_filterbank(config.n_fft, config.n_mels, config.sampling_rate);

  const std::size_t frames = power->rows, bins = power->cols, n_mels = config.n_mels;
  using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  Eigen::Map<const RowMajor> fb_m(fb.data.data(), static_cast<Eigen::Index>(n_mels), static_cast<Eigen::Index>(bins));
  // [bins, frames] column-major: each frame's spectrum is one contiguous column.
  Eigen::Map<const Eigen::MatrixXf> pw_m(power->data.data(), static_cast<Eigen::Index>(bins),
                                         static_cast<Eigen::Index>(frames));
  // [frames, n_mels] row-major is [n_mels, frames] column-major: the product lands transposed for free.
  Matrix out{frames, n_mels, std::vector<float>(frames * n_mels)};
  Eigen::Map<Eigen::MatrixXf> mel(out.data.data(), static_cast<Eigen::Index>(n_mels), static_cast<Eigen::Index>(frames));
  // Each filter is non-zero only over its triangle: multiplying that band alone gives the same sums
  // as the full product (the skipped terms are exact zeros) at a fraction of the work.
  for (std::size_t m = 0; m < n_mels; ++m) {
    // lo and hi end up bounding the filter's non-zero run by trimming leading and trailing exact
    // zeros, so a filter over bins 3..7 multiplies only those five rows of the spectrum.
    std::size_t lo = 0, hi = bins;
    while (lo < bins && fb.at(m, lo) == 0.0f) ++lo;
    while (hi > lo && fb.at(m, hi - 1) == 0.0f) --hi;
    const auto row = static_cast<Eigen::Index>(m);
    // A filter with no non-zero weight yields a zero row, which the log below turns into
    // ln(2^-24).
    if (lo == hi) {
      mel.row(row).setZero();
      continue;
    }
    const auto b = static_cast<Eigen::Index>(lo), len = static_cast<Eigen::Index>(hi - lo);
    mel.row(row).noalias() = fb_m.row(row).segment(b, len) * pw_m.middleRows(b, len);
  }
  // The guard keeps silent bands finite: a zero energy becomes ln(2^-24), about -16.6, instead of
  // minus infinity.
  for (auto& v : out.data) v = std::log(v + kLogGuard);

  // Standardisation needs at least two frames for the n - 1 divisor; a single frame is returned as
  // plain log-mel values.
  if (frames >= 2) {
    std::vector<double> mean(n_mels, 0.0), var(n_mels, 0.0);
    for (std::size_t t = 0; t < frames; ++t)
      for (std::size_t m = 0; m < n_mels; ++m) mean[m] += out.data[t * n_mels + m];
    for (auto& v : mean) v /= static_cast<double>(frames);
    for (std::size_t t = 0; t < frames; ++t)
      for (std::size_t m = 0; m < n_mels; ++m) {
        double d = out.data[t * n_mels + m] - mean[m];
        var[m] += d * d;
      }
    std::vector<float> mean_f(n_mels), scale(n_mels);
    for (std::size_t m = 0; m < n_mels; ++m) {
      mean_f[m] = static_cast<float>(mean[m]);
      // This is the sample standard deviation over frames. kNormEpsilon keeps the scale finite for
      // a constant bin, whose values then all become 0.
      const float sd = static_cast<float>(std::sqrt(var[m] / static_cast<double>(frames - 1)));
      scale[m] = 1.0f / (sd + kNormEpsilon);
    }
    for (std::size_t t = 0; t < frames; ++t)
      for (std::size_t m = 0; m < n_mels; ++m) {
        float& v = out.data[t * n_mels + m];
        v = (v - mean_f[m]) * scale[m];
      }
  }
  return out;
}

}  // namespace parakeet_core
