#pragma once
// Token identifiers to text pieces with start and end times.
#include <string>
#include <utility>
#include <vector>

#include "parakeet-core/timed_token.hpp"
#include "parakeet-core/vocab.hpp"

namespace parakeet_core {

// Each U+2581 becomes one space; nothing else changes.
std::string decode_piece(std::string_view piece);

// frames[i] belongs to tokens[i]; durations are accepted and not used.
std::pair<std::string, std::vector<TimedToken>> tokens_to_text(const TokenVocab& vocab,
                                                               const std::vector<std::size_t>& tokens,
                                                               const std::vector<std::size_t>& frames,
                                                               const std::vector<std::size_t>& durations,
                                                               std::size_t hop_length, std::size_t sampling_rate);

}  // namespace parakeet_core
