#pragma once
// The pill overlay window ("pill", "pill.html"); built by the shell.
#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace pill {
Result<void> create_pill_window(const shell::AppHandle& app);
// Re-asserts the pill (topmost, on screen, shown unless it hides while idle); failures are logged.
void guard_pill_window(const shell::AppHandle& app);
}  // namespace pill
