#pragma once
// What start-up needs from the device claim: the token of a link, and the cold-start claim task.
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace claim {
std::optional<std::string> parse_claim_token(std::string_view link);
// Starts the confirm-and-claim task for a link given at launch; returns at once.
void deep_link_claim_cold_start(const shell::AppHandle& app, std::string token);
}  // namespace claim
