#pragma once
// The pill overlay window.
#include "shell/shell.hpp"

namespace pill {

// Re-asserts the pill window's place and visibility; failures are logged and ignored.
void guard_pill_window(const shell::AppHandle& app);

}  // namespace pill
