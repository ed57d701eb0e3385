#pragma once
// A one-channel sample-rate converter with fixed block sizes: every call takes exactly chunk_in()
// frames and returns exactly chunk_out() frames, carrying its filter state from call to call.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace audio::resample {

struct BlockSizes {
  std::size_t chunk_in = 0;
  std::size_t chunk_out = 0;
};

// chunk_in / chunk_out for a converter from source_rate to target_rate that wants blocks of about
// wanted_in frames: both are whole multiples of the rates' reduced ratio. Rates must be above 0.
BlockSizes block_sizes(std::uint32_t source_rate, std::uint32_t target_rate, std::size_t wanted_in);

class BlockConverter {
public:
  virtual ~BlockConverter() = default;
  virtual std::size_t chunk_in() const = 0;
  virtual std::size_t chunk_out() const = 0;
  // Converts one block of exactly chunk_in() frames into out, which holds exactly chunk_out();
  // the error is the converter's own text.
  virtual std::expected<void, std::string> process(std::span<const float> block, std::span<float> out) = 0;
  // What the blocks so far leave to be added onto the start of the next block's output.
  virtual std::span<const float> carried() const = 0;
  std::expected<std::vector<float>, std::string> process(std::span<const float> block) {
    std::vector<float> out(chunk_out());
    auto done = process(block, out);
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
  }
};

// The FFT-based converter (overlap-add with a Kaiser-windowed low-pass, resampled in the
// frequency domain). Refuses a rate of 0.
std::expected<std::unique_ptr<BlockConverter>, std::string> make_fft_converter(std::uint32_t source_rate,
                                                                               std::uint32_t target_rate,
                                                                               std::size_t wanted_in);

}  // namespace audio::resample
