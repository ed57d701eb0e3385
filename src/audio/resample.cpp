#include "audio/resample.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "logging/logger.hpp"

namespace audio::resample {

namespace {

std::shared_ptr<spdlog::logger> log() { return logging::get("sayloom_lib::audio::resample"); }

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

std::size_t tail_output_length(std::size_t n, std::uint32_t source_rate, std::size_t chunk_out) {
  const double share = std::ceil((static_cast<double>(kTargetRate) / source_rate) * static_cast<double>(n));
  return std::min(chunk_out, static_cast<std::size_t>(share));
}

Result<std::vector<float>> resample_to_16khz_mono(std::span<const float> samples, std::uint32_t source_rate) {
  log()->info("[Pipeline Timing] resample_to_16khz_mono: input {} samples, source_rate={}Hz", samples.size(),
              source_rate);
  const auto start = std::chrono::steady_clock::now();
  if (source_rate == kTargetRate) {
    log()->info("[Pipeline Timing] Source rate matches target, no resampling needed");
    return std::vector<float>(samples.begin(), samples.end());
  }
  if (samples.empty()) {
    log()->info("[Pipeline Timing] Empty input, no resampling needed");
    return std::vector<float>{};
  }

  const auto setup_start = std::chrono::steady_clock::now();
  auto made = make_fft_converter(source_rate, kTargetRate, kWantedChunk);
  if (!made) return fail(AppError::audio("Resampler creation failed: " + made.error()));
  auto& converter = **made;
  log()->info("[Pipeline Timing] Create resampler: {:.2f}ms", ms_since(setup_start));

  const std::size_t chunk_in = converter.chunk_in(), chunk_out = converter.chunk_out();
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(static_cast<double>(samples.size()) *
                                       (static_cast<double>(kTargetRate) / source_rate)) +
              1024);

  const auto loop_start = std::chrono::steady_clock::now();
  std::size_t pos = 0, blocks = 0;
  while (pos + chunk_in <= samples.size()) {
    // The converter copies the block into its own padded buffer and writes straight into out.
    const std::size_t at = out.size();
    out.resize(at + chunk_out);
    auto converted = converter.process(samples.subspan(pos, chunk_in), std::span(out).subspan(at, chunk_out));
    if (!converted) return fail(AppError::audio("Resampling failed: " + converted.error()));
    pos += chunk_in;
    ++blocks;
  }
  log()->info("[Pipeline Timing] Processing loop: {:.2f}ms ({} chunks)", ms_since(loop_start), blocks);

  const auto tail_start = std::chrono::steady_clock::now();
  if (const std::size_t n = samples.size() - pos; n > 0) {
    std::vector<float> block(samples.begin() + static_cast<std::ptrdiff_t>(pos), samples.end());
    block.resize(chunk_in, 0.0f);
    auto converted = converter.process(block);
    if (!converted) return fail(AppError::audio("Resampling tail failed: " + converted.error()));
    const std::size_t keep = tail_output_length(n, source_rate, chunk_out);
    out.insert(out.end(), converted->begin(), converted->begin() + static_cast<std::ptrdiff_t>(keep));
  }
  log()->info("[Pipeline Timing] Tail handling: {:.2f}ms", ms_since(tail_start));

  log()->info("[Pipeline Timing] Resampled {} -> {} samples ({}Hz -> {}Hz), total: {:.2f}ms", samples.size(),
              out.size(), source_rate, kTargetRate, ms_since(start));
  return out;
}

Result<StreamingResampler> StreamingResampler::create(std::uint32_t source_rate) {
  if (source_rate == kTargetRate) return StreamingResampler();
  auto made = make_fft_converter(source_rate, kTargetRate, kWantedChunk);
  if (!made) return fail(AppError::audio("Resampler creation failed: " + made.error()));
  return StreamingResampler(std::move(*made));
}

StreamingResampler::StreamingResampler(std::unique_ptr<BlockConverter> converter)
    : converter_(std::move(converter)), chunk_in_(converter_ ? converter_->chunk_in() : 0) {}

Result<std::vector<float>> StreamingResampler::process(std::span<const float> samples) {
  if (!converter_) return std::vector<float>(samples.begin(), samples.end());
  pending_.insert(pending_.end(), samples.begin(), samples.end());

  // Output converted by an earlier call that then failed goes out first.
  std::vector<float> out = std::move(converted_unreturned_);
  converted_unreturned_.clear();
  std::size_t pos = 0;
  while (pending_.size() >= pos + chunk_in_) {
    std::vector<float> block(pending_.begin() + static_cast<std::ptrdiff_t>(pos),
                             pending_.begin() + static_cast<std::ptrdiff_t>(pos + chunk_in_));
    auto converted = converter_->process(block);
    if (!converted) {
      // The converter has consumed the blocks before this one; feeding them again would repeat
      // them. They leave pending now and their output waits for the next call.
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
      converted_unreturned_ = std::move(out);
      return fail(AppError::audio("Streaming resample failed: " + converted.error()));
    }
    out.insert(out.end(), converted->begin(), converted->end());
    pos += chunk_in_;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
  return out;
}

}  // namespace audio::resample
