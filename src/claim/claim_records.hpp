#pragma once
// The backend's replies to a claim and to a claim poll, and a claim's result for the pages.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/strict_reader.hpp"

namespace claim {

struct ClaimApiResponse {
  std::optional<std::string> user_token;
  std::optional<std::string> email;
  std::optional<std::string> display_name;
  std::optional<std::string> error;
};

struct PollOk {
  std::string token;
};

struct ClaimResult {
  std::string user_token;
  std::optional<std::string> email;
  std::optional<std::string> display_name;
  bool operator==(const ClaimResult&) const = default;
};

json_read::Read<ClaimApiResponse> read_claim_api_response(std::string_view body);
json_read::Read<PollOk> read_poll_ok(std::string_view body);

// {"user_token", "email", "display_name"} in that order.
nlohmann::ordered_json written_form(const ClaimResult& r);
void to_json(nlohmann::ordered_json& j, const ClaimResult& r);

}  // namespace claim
