#pragma once
// The tasks that carry one claim link from its arrival to the pages: at launch, while running,
// and from a second launch. Each asks for consent, claims, and tells the pages.
#include <string>

#include "shell/shell.hpp"

namespace claim {

void deep_link_claim_cold_start(const shell::AppHandle& app, std::string token);
void deep_link_claim_warm_start(const shell::AppHandle& app, std::string token);
void single_instance_claim(const shell::AppHandle& app, std::string token);

}  // namespace claim
