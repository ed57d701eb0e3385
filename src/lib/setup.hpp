#pragma once
#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace lib {
// The start-up set-up routine: runs once on the main thread when the event loop is ready.
Result<void> setup(const shell::AppHandle& app);
}  // namespace lib
