#pragma once
// The dictionary: vocabulary terms given to the recogniser, and replacements applied to transcripts.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "settings/app_settings.hpp"
#include "shell/shell.hpp"

namespace settings {

inline constexpr std::size_t kMaxDictionaryEntries = 100;
inline constexpr std::size_t kMaxDictionaryTextChars = 100;

// {"from", "to"} for the pages.
void to_json(nlohmann::ordered_json& j, const DictionaryReplacement& r);

std::vector<std::string> get_dictionary_vocabulary(const shell::AppHandle& app);
Result<void> set_dictionary_vocabulary(const shell::AppHandle& app, const std::vector<std::string>& vocabulary);
std::vector<DictionaryReplacement> get_dictionary_replacements(const shell::AppHandle& app);
Result<void> set_dictionary_replacements(const shell::AppHandle& app,
                                         const std::vector<DictionaryReplacement>& replacements);

}  // namespace settings
