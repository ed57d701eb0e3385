#pragma once
// The capture's per-block arithmetic: sample conversion to 32-bit float, the mix to mono and the
// level shown by the pill, all in single precision.
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace audio::capture {

inline constexpr std::chrono::milliseconds kLevelInterval{50};

// x / 32767, so -32768 gives slightly below -1 (no clamping).
inline float i16_to_f32(std::int16_t x) { return static_cast<float>(x) / 32767.0f; }
// 0 gives -1, 65535 gives 1.
inline float u16_to_f32(std::uint16_t x) { return (static_cast<float>(x) / 65535.0f) * 2.0f - 1.0f; }

std::vector<float> to_f32(std::span<const std::int16_t> block);
std::vector<float> to_f32(std::span<const std::uint16_t> block);

// Below 2 channels the block is returned as it is. Otherwise each frame of `channels` samples
// becomes their mean; a short last frame is also divided by the full channel count.
std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels);

// Root mean square of the block, at most 1; 0 for an empty block.
float block_level(std::span<const float> mono);

// Whether the next "audio-level" may go out, this long after the previous one.
inline bool level_due(std::chrono::steady_clock::duration since_last) { return since_last >= kLevelInterval; }

}  // namespace audio::capture
