#pragma once
// The backend's reply to a processing request, read strictly, and its written form for a page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/strict_reader.hpp"

namespace cloud {

struct ProcessResponse {
  std::string processed_text;
  std::string mode;
  std::string provider;
  std::string model;
  std::optional<std::uint32_t> tokens_used;
  std::optional<std::uint32_t> input_tokens;
  std::optional<std::uint32_t> output_tokens;
  bool operator==(const ProcessResponse&) const = default;
};

json_read::Read<ProcessResponse> read_process_response(std::string_view body);
// The seven keys in declaration order, a missing count as null.
nlohmann::ordered_json written_form(const ProcessResponse& r);
void to_json(nlohmann::ordered_json& j, const ProcessResponse& r);

}  // namespace cloud
