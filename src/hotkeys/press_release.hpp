#pragma once
// Presses and releases of the registered shortcuts: toggle and push-to-talk, mode hotkeys, and the
// guarded run that finishes a recording.
#include <cstdint>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace hotkeys {

Result<void> on_hotkey_pressed(const shell::AppHandle& app, std::uint32_t id);
Result<void> on_hotkey_released(const shell::AppHandle& app);

// The commands that register or release every hotkey on request.
Result<void> register_hotkeys(const shell::AppHandle& app);
Result<void> unregister_hotkeys(const shell::AppHandle& app);

}  // namespace hotkeys
