// The FFT converter. Each input block is zero-padded to n_in = m * (source / g) samples, filtered
// by multiplying its spectrum with the low-pass's, and its spectrum is cut (or zero-extended) to
// n_out = m * (target / g) bins before the inverse transform: that is the new rate. The segments
// overlap by the filter's length and are added up, so block edges leave no trace.
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include <fmt/format.h>

#include "audio/block_converter.hpp"

namespace audio::resample {

BlockSizes block_sizes(std::uint32_t source_rate, std::uint32_t target_rate, std::size_t wanted_in) {
  const std::uint32_t g = std::gcd(source_rate, target_rate);
  const std::size_t a = source_rate / g, b = target_rate / g;
  // The reference computes the block count in single precision; so do we, to get the same sizes.
  const auto k = static_cast<std::size_t>(std::ceil(static_cast<float>(wanted_in) / static_cast<float>(a)));
  return {k * a, k * b};
}

namespace {

// Stop-band attenuation the Kaiser window is designed for, in dB.
constexpr double kAttenuationDb = 100.0;
// The cut-off never goes below this share of the lower Nyquist frequency.
constexpr double kLowestCutoffShare = 0.75;

bool only_small_factors(std::size_t n) {
  for (std::size_t p : {2u, 3u, 5u})
    while (n % p == 0) n /= p;
  return n == 1;
}

double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 64; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

// Kaiser-windowed sinc of odd length, unit gain at DC; cutoff as a fraction of the sample rate.
std::vector<double> lowpass(std::size_t length, double cutoff) {
  const double beta = 0.1102 * (kAttenuationDb - 8.7);
  const double centre = (static_cast<double>(length) - 1.0) / 2.0;
  std::vector<double> h(length);
  double sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) - centre;
    const double x = 2.0 * cutoff * t;
    const double sinc = t == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double r = centre == 0 ? 0 : t / centre;
    const double w = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel_i0(beta);
    h[i] = sinc * w;
    sum += h[i];
  }
  for (auto& v : h) v /= sum;
  return h;
}

struct FftrDeleter {
  void operator()(kiss_fftr_state* p) const { kiss_fftr_free(p); }
};
using Fftr = std::unique_ptr<kiss_fftr_state, FftrDeleter>;

class FftConverter final : public BlockConverter {
public:
  FftConverter(std::uint32_t source_rate, std::uint32_t target_rate, BlockSizes sizes)
      : chunk_in_(sizes.chunk_in), chunk_out_(sizes.chunk_out) {
    const std::uint32_t g = std::gcd(source_rate, target_rate);
    const std::size_t a = source_rate / g, b = target_rate / g;
    // The filter is kept short (an eighth of a block, at least 128 taps): the transform's length is
    // block + filter, and its time is what the converter costs. The transform sizes must be even
    // and preferably made of the small factors the FFT is fastest at.
    const std::size_t wanted_filter = std::max<std::size_t>(128, chunk_in_ / 8);
    std::size_t m = (chunk_in_ + wanted_filter - 1 + a - 1) / a;
    const std::size_t m_min = m;
    while (!(m % 2 == 0 && only_small_factors(m)) && m < 2 * m_min + 2) ++m;
    if (m % 2 != 0) ++m;
    n_in_ = m * a;
    n_out_ = m * b;
    std::size_t filter_len = std::min<std::size_t>(n_in_ - chunk_in_ + 1, 8191);
    if (filter_len % 2 == 0) --filter_len;

    // The transition band of a Kaiser window of this length ends exactly at the lower Nyquist
    // frequency, so nothing above it is left to fold back when the spectrum is cut.
    const double nyquist = 0.5 * std::min(source_rate, target_rate) / source_rate;  // per source sample
    const double transition = (kAttenuationDb - 7.95) / (2.285 * 2.0 * std::numbers::pi * double(filter_len - 1));
    const double cutoff = std::max(kLowestCutoffShare * nyquist, nyquist - transition / 2.0);
    const auto h = lowpass(filter_len, cutoff);

    forward_.reset(kiss_fftr_alloc(static_cast<int>(n_in_), 0, nullptr, nullptr));
    inverse_.reset(kiss_fftr_alloc(static_cast<int>(n_out_), 1, nullptr, nullptr));
    time_in_.assign(n_in_, 0.0f);
    time_out_.assign(n_out_, 0.0f);
    spectrum_in_.resize(n_in_ / 2 + 1);
    spectrum_out_.assign(n_out_ / 2 + 1, kiss_fft_cpx{0, 0});
    overlap_.assign(n_out_ - chunk_out_, 0.0f);

    // The filter's spectrum, with the inverse transform's 1/n_in scale folded in.
    std::copy(h.begin(), h.end(), time_in_.begin());
    kiss_fftr(forward_.get(), time_in_.data(), spectrum_in_.data());
    std::fill(time_in_.begin(), time_in_.end(), 0.0f);
    shared_bins_ = std::min(n_in_, n_out_) / 2 + 1;
    filter_.resize(shared_bins_);
    const float scale = 1.0f / static_cast<float>(n_in_);
    for (std::size_t k = 0; k < shared_bins_; ++k)
      filter_[k] = {spectrum_in_[k].r * scale, spectrum_in_[k].i * scale};
  }

  bool valid() const { return forward_ && inverse_; }
  std::span<const float> carried() const override { return overlap_; }
  std::size_t chunk_in() const override { return chunk_in_; }
  std::size_t chunk_out() const override { return chunk_out_; }

  using BlockConverter::process;
  std::expected<void, std::string> process(std::span<const float> block, std::span<float> out) override {
    if (block.size() != chunk_in_)
      return std::unexpected(fmt::format("expected {} input frames, got {}", chunk_in_, block.size()));
    if (out.size() != chunk_out_)
      return std::unexpected(fmt::format("expected room for {} output frames, got {}", chunk_out_, out.size()));
    // The padding after the block stays zero: the transform only reads its input.
    std::copy(block.begin(), block.end(), time_in_.begin());
    kiss_fftr(forward_.get(), time_in_.data(), spectrum_in_.data());
    for (std::size_t k = 0; k < shared_bins_; ++k) {
      const auto x = spectrum_in_[k], f = filter_[k];
      spectrum_out_[k] = {x.r * f.r - x.i * f.i, x.r * f.i + x.i * f.r};
    }
    kiss_fftri(inverse_.get(), spectrum_out_.data(), time_out_.data());

    // Overlap-add: what earlier segments left over comes first.
    for (std::size_t i = 0; i < overlap_.size(); ++i) time_out_[i] += overlap_[i];
    std::copy(time_out_.begin(), time_out_.begin() + static_cast<std::ptrdiff_t>(chunk_out_), out.begin());
    std::copy(time_out_.begin() + static_cast<std::ptrdiff_t>(chunk_out_), time_out_.end(), overlap_.begin());
    return {};
  }

private:
  std::size_t chunk_in_, chunk_out_, n_in_ = 0, n_out_ = 0, shared_bins_ = 0;
  Fftr forward_, inverse_;
  std::vector<float> time_in_, time_out_, overlap_;
  std::vector<kiss_fft_cpx> spectrum_in_, spectrum_out_, filter_;
};

}  // namespace

std::expected<std::unique_ptr<BlockConverter>, std::string> make_fft_converter(std::uint32_t source_rate,
                                                                               std::uint32_t target_rate,
                                                                               std::size_t wanted_in) {
  if (source_rate == 0 || target_rate == 0)
    return std::unexpected(fmt::format("invalid sample rate {} Hz -> {} Hz: rates must be above 0",
                                       source_rate, target_rate));
  if (wanted_in == 0) return std::unexpected(std::string("the wanted block size must be above 0"));
  auto converter = std::make_unique<FftConverter>(source_rate, target_rate,
                                                  block_sizes(source_rate, target_rate, wanted_in));
  if (!converter->valid()) return std::unexpected(std::string("could not set up the FFT"));
  return converter;
}

}  // namespace audio::resample
