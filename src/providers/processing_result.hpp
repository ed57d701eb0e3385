#pragma once
// What a post-processing request gives back, whichever service rewrote the text.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace providers {

struct ProcessingResult {
  std::string processed_text;
  std::string mode;
  std::string provider;
  std::string model;
  std::optional<std::uint32_t> tokens_used;
  std::optional<std::uint32_t> input_tokens;
  std::optional<std::uint32_t> output_tokens;
  std::optional<std::uint32_t> total_tokens;
  bool operator==(const ProcessingResult&) const = default;
};

// The eight keys in declaration order, a missing count as null.
nlohmann::ordered_json written_form(const ProcessingResult& r);
void to_json(nlohmann::ordered_json& j, const ProcessingResult& r);

}  // namespace providers
