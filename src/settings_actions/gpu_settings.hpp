#pragma once
// GPU use for the two engines; a change drops the cached engine it affects.
#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace settings {

bool get_use_gpu(const shell::AppHandle& app);
Result<void> set_use_gpu(const shell::AppHandle& app, bool enabled);
bool get_parakeet_use_gpu(const shell::AppHandle& app);
Result<void> set_parakeet_use_gpu(const shell::AppHandle& app, bool enabled);

}  // namespace settings
