#pragma once
// The tasks that carry one claim link from its arrival to the pages: at launch, while running,
// and from a second launch. Each asks for consent, claims, and tells the pages.
#include <string>

#include "shell/shell.hpp"

namespace claim {

enum class LinkOrigin { ColdStart, WarmStart, SecondInstance };

// The task body: consent, claim, then the log line and the event of the outcome; on success the
// main window comes forward. Blocks its thread while the consent dialog is open.
void run_claim_link(const shell::AppHandle& app, std::string token, LinkOrigin origin);

// Each starts run_claim_link as a task of its own on the runtime and returns at once.
void deep_link_claim_cold_start(const shell::AppHandle& app, std::string token);
void deep_link_claim_warm_start(const shell::AppHandle& app, std::string token);
void single_instance_claim(const shell::AppHandle& app, std::string token);

}  // namespace claim
