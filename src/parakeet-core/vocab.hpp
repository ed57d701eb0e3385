#pragma once
// The token vocabulary: texts indexed by token identifier, read from "vocab.txt"
// ("<piece> <id>" per line). Identifiers the file does not mention hold an empty text.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "parakeet-core/inference_error.hpp"

namespace parakeet_core {

// Real vocabularies hold a few thousand tokens; this bound is over a hundred times that and keeps
// the table at a few tens of MiB whatever the file says.
inline constexpr std::size_t kMaxTokenId = (std::size_t{1} << 20) - 1;

struct TokenVocab {
  std::vector<std::string> pieces;
  std::size_t size() const { return pieces.size(); }
};

InferResult<TokenVocab> load_vocab(const std::filesystem::path& path);
// The parsing rule on text already read (tests and load_vocab share it).
InferResult<TokenVocab> parse_vocab(std::string_view text);

}  // namespace parakeet_core
