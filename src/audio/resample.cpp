#include "audio/resample.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "logging/logger.hpp"

namespace audio::resample {

namespace {

// A recording is converted in at most this many runs at once, each at least this many blocks long.
constexpr std::size_t kMaxRuns = 4;
constexpr std::size_t kBlocksPerRun = 256;

const logging::Target log{"sayloom_lib::audio::resample"};

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}


// The whole blocks of a recording, into out (chunk_out per block). A long recording is split into a
// few runs of blocks converted side by side, each by a converter of its own; a run's first output
// then lacks what the run before it carried over, which is added once all are done. The sums are
// the same as one converter's, in the same order, as long as a carry is no longer than a block.
// `last` converts the final run, so it carries on into the tail.
Result<void> convert_blocks(std::span<const float> in, std::span<float> out, BlockConverter& last,
                            std::uint32_t source_rate) {
  const std::size_t chunk_in = last.chunk_in(), chunk_out = last.chunk_out();
  const std::size_t blocks = in.size() / chunk_in;
  const std::size_t runs =
      last.carried().size() > chunk_out
          ? 1
          : std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), kMaxRuns), 1,
                                    std::max<std::size_t>(1, blocks / kBlocksPerRun));
  std::vector<std::unique_ptr<BlockConverter>> converters;
  for (std::size_t r = 0; r + 1 < runs; ++r) {
    auto made = make_fft_converter(source_rate, kTargetRate, kWantedChunk);
    if (!made) return fail(AppError::audio("Resampler creation failed: " + made.error()));
    converters.push_back(std::move(*made));
  }
  const std::size_t per_run = (blocks + runs - 1) / runs;
  std::vector<std::string> errors(runs);
  auto convert_run = [&](std::size_t r) {
    BlockConverter& c = r + 1 == runs ? last : *converters[r];
    for (std::size_t b = r * per_run; b < std::min(blocks, (r + 1) * per_run); ++b) {
      auto done = c.process(in.subspan(b * chunk_in, chunk_in), out.subspan(b * chunk_out, chunk_out));
      if (!done) {
        errors[r] = done.error();
        return;
      }
    }
  };
  {
    std::vector<std::jthread> workers;
    for (std::size_t r = 0; r + 1 < runs; ++r) workers.emplace_back(convert_run, r);
    convert_run(runs - 1);
  }
  for (const auto& e : errors)
    if (!e.empty()) return fail(AppError::audio("Resampling failed: " + e));
  for (std::size_t r = 0; r + 1 < runs; ++r) {
    const std::size_t next = std::min(blocks, (r + 1) * per_run) * chunk_out;
    const auto carry = converters[r]->carried();
    for (std::size_t i = 0; i < carry.size() && next + i < out.size(); ++i) out[next + i] += carry[i];
  }
  return {};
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
  const std::size_t blocks = samples.size() / chunk_in;
  out.resize(blocks * chunk_out);
  auto converted = convert_blocks(samples.first(blocks * chunk_in), std::span(out), converter, source_rate);
  if (!converted) return fail(converted.error());
  const std::size_t pos = blocks * chunk_in;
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
