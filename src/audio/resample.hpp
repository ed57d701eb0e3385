#pragma once
// Conversion of mono recordings to the 16 kHz the speech engines take: all at once after a
// recording, or piece by piece while it runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/block_converter.hpp"
#include "core/app_error.hpp"

namespace audio::resample {

inline constexpr std::uint32_t kTargetRate = 16000;
inline constexpr std::size_t kWantedChunk = 1024;

// How many output samples the zero-padded last block of n source samples contributes.
std::size_t tail_output_length(std::size_t n, std::uint32_t source_rate, std::size_t chunk_out);

Result<std::vector<float>> resample_to_16khz_mono(std::span<const float> samples, std::uint32_t source_rate);

class StreamingResampler {
public:
  // Without a converter at 16000 Hz; refuses a rate of 0.
  static Result<StreamingResampler> create(std::uint32_t source_rate);
  // With a given converter (tests script its failures).
  explicit StreamingResampler(std::unique_ptr<BlockConverter> converter);

  // The 16 kHz samples that the samples so far complete. After a failed block, the blocks that
  // were converted before it are not fed to the converter again: their output comes with the next
  // successful call.
  Result<std::vector<float>> process(std::span<const float> samples);

  std::size_t pending_size() const { return pending_.size(); }
  std::size_t chunk_in() const { return chunk_in_; }

private:
  StreamingResampler() = default;

  std::vector<float> pending_;
  std::unique_ptr<BlockConverter> converter_;
  std::size_t chunk_in_ = 0;
  std::vector<float> converted_unreturned_;
};

}  // namespace audio::resample
