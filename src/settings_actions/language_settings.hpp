#pragma once
// The dictation language and the recent-languages list; a non-English language moves an
// English-only model selection to a downloaded multilingual one.
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace settings {

inline constexpr std::size_t kMaxRecentLanguages = 5;

std::string get_language(const shell::AppHandle& app);
Result<void> set_language(const shell::AppHandle& app, const std::string& language);
std::vector<std::string> get_recent_languages(const shell::AppHandle& app);

// The rule for the recent list: the language first, no repeats, at most five.
std::vector<std::string> push_recent_language(std::vector<std::string> recent, const std::string& language);

}  // namespace settings
