#pragma once
// The backend's processing modes and its reply to a feedback submission, read strictly and
// written back for the pages in declaration order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/strict_reader.hpp"

namespace cloud {

struct Mode {
  std::string id;
  std::string name;
  std::string description;
  std::string system_prompt;
  std::string provider;
  std::string model;
  bool is_builtin = false;
  bool operator==(const Mode&) const = default;
};

struct BetaFeedbackResponse {
  bool success = false;
  std::optional<std::int64_t> id;
  std::optional<std::string> error;
  bool operator==(const BetaFeedbackResponse&) const = default;
};

json_read::Read<std::vector<Mode>> read_modes(std::string_view body);
json_read::Read<BetaFeedbackResponse> read_beta_feedback_response(std::string_view body);

nlohmann::ordered_json written_form(const Mode& m);
nlohmann::ordered_json written_form(const std::vector<Mode>& modes);
nlohmann::ordered_json written_form(const BetaFeedbackResponse& r);
void to_json(nlohmann::ordered_json& j, const Mode& m);
void to_json(nlohmann::ordered_json& j, const BetaFeedbackResponse& r);

}  // namespace cloud
