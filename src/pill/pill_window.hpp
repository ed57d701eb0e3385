#pragma once
// The pill overlay window ("pill", "pill.html"); built by the shell.
#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace pill {
Result<void> create_pill_window(const shell::AppHandle& app);
}  // namespace pill
