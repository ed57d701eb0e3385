#pragma once
// The main dictation hotkey and the processing modes' hotkeys, changed with a fallback to the
// previous binding when the new combination cannot be registered.
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace settings {

std::string get_hotkey(const shell::AppHandle& app);
Result<void> set_hotkey(const shell::AppHandle& app, const std::string& hotkey);
// Whether the combination could be used; a text that does not parse is a plain-text error.
std::expected<bool, std::string> probe_hotkey(const shell::AppHandle& app, const std::string& hotkey);
std::optional<std::string> get_hotkey_failure(const shell::AppHandle& app);
std::map<std::string, std::string> get_mode_hotkeys(const shell::AppHandle& app);
// A null hotkey removes the mode's hotkey.
Result<void> set_mode_hotkey(const shell::AppHandle& app, const std::string& mode_id,
                             const std::optional<std::string>& hotkey);

}  // namespace settings
