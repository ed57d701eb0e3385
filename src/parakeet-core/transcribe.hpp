#pragma once
// Samples to text: features, encoder and greedy decoding, token text, optional grouping.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parakeet-core/model_tdt.hpp"
#include "parakeet-core/timestamps.hpp"

namespace parakeet_core {

struct TdtTranscript {
  std::string text;
  std::vector<TimedToken> tokens;
};

InferResult<TdtTranscript> transcribe_samples(const ParakeetTdt& recogniser, std::vector<float> samples,
                                              std::uint32_t sample_rate, std::uint16_t channels,
                                              std::optional<TimestampMode> mode = std::nullopt);

// The text of grouped items for a mode (Tokens: concatenated and trimmed).
std::string text_for_mode(const std::vector<TimedToken>& grouped, TimestampMode mode);

}  // namespace parakeet_core
