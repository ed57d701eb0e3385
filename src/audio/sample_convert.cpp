/*
 * Turns captured integer samples into floats, folds interleaved channels into one by averaging
 * each frame, and measures a block's loudness as a capped root mean square, each function
 * returning a new value.
 */
#include "audio/sample_convert.hpp"

#include <algorithm>
#include <cmath>

namespace audio::capture {

std::vector<float> to_f32(std::span<const std::int16_t> block) {
  std::vector<float> out(block.size());
  std::transform(block.begin(), block.end(), out.begin(), i16_to_f32);
  return out;
}

std::vector<float> to_f32(std::span<const std::uint16_t> block) {
  std::vector<float> out(block.size());
  std::transform(block.begin(), block.end(), out.begin(), u16_to_f32);
  return out;
}

std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels) {
  if (channels < 2) return {interleaved.begin(), interleaved.end()};
  const float divisor = static_cast<float>(channels);
  std::vector<float> mono;
  // Rounding up gives a short last frame its own slot: 5 samples in 2 channels reserve 3.
  mono.reserve((interleaved.size() + channels - 1) / channels);
  for (std::size_t i = 0; i < interleaved.size(); i += channels) {
    float sum = 0.0f;
    for (std::size_t c = i; c < std::min(i + channels, interleaved.size()); ++c) sum += interleaved[c];
    mono.push_back(sum / divisor);
  }
  return mono;
}

float block_level(std::span<const float> mono) {
  if (mono.empty()) return 0.0f;
  float sum = 0.0f;
  for (float s : mono) sum += s * s;
  // The cap only bites when samples go beyond ±1; a block of all 1s gives exactly 1.
  return std::min(std::sqrt(sum / static_cast<float>(mono.size())), 1.0f);
}

}  // namespace audio::capture
