#pragma once
// The pages' own setup progress ("onboarding_*", "account_link_*"), sent as telemetry events.
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace telemetry {

// Sends one "completed" event under a session identifier of its own; never fails, never waits.
void log_onboarding_step(const shell::AppHandle& app, const std::string& step,
                         const std::optional<std::string>& details);

}  // namespace telemetry
