// Stands in until the account subsystem's claim lands: no link carries a token it can use yet.
#include "claim/cold_start.hpp"
#include "logging/logger.hpp"

namespace claim {
std::optional<std::string> parse_claim_token(std::string_view) { return std::nullopt; }
void deep_link_claim_cold_start(const shell::AppHandle&, std::string) {
  logging::get("sayloom_lib")->warn("[DeepLink] Device claim is not available in this build");
}
}  // namespace claim
