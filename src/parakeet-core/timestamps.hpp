#pragma once
// Grouping timed token pieces into words and sentences, and joining words into text.
#include <vector>

#include "parakeet-core/timed_token.hpp"

namespace parakeet_core {

enum class TimestampMode { Tokens, Words, Sentences };

std::vector<TimedToken> timestamps(const std::vector<TimedToken>& items, TimestampMode mode);
std::vector<TimedToken> group_words(const std::vector<TimedToken>& items);
std::string join_words(const std::vector<TimedToken>& words);

}  // namespace parakeet_core
