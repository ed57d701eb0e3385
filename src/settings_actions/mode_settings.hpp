#pragma once
// The user's own processing modes: named system prompts with ids derived from their names.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "settings/app_settings.hpp"
#include "shell/shell.hpp"

namespace settings {

inline constexpr std::size_t kMaxCustomModes = 100;
inline constexpr std::size_t kMaxSystemPromptChars = 2000;

std::vector<CustomMode> get_custom_modes(const shell::AppHandle& app);
Result<CustomMode> add_custom_mode(const shell::AppHandle& app, const std::string& name, const std::string& system_prompt);
Result<void> update_custom_mode(const shell::AppHandle& app, const std::string& id, const std::string& name,
                                const std::string& system_prompt);
Result<void> delete_custom_mode(const shell::AppHandle& app, const std::string& id);

// {"id", "name", "system_prompt"} for the pages.
void to_json(nlohmann::ordered_json& j, const CustomMode& m);

// The rules behind them.
std::string trim_unicode(std::string_view text);      // Unicode White_Space at both ends
std::size_t char_count(std::string_view utf8);         // Unicode scalar values
std::string mode_slug(std::string_view trimmed_name);  // lower-cased, non-alphanumerics to single "-"
std::string unique_mode_id(const std::string& slug, const std::vector<CustomMode>& modes);

}  // namespace settings
