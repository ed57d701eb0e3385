#pragma once
// Dictionary replacements applied to every transcript: a rule whose phrase is the whole utterance
// turns it into that rule's text alone; otherwise each rule replaces its phrase as a whole word
// sequence, rules chaining in list order.
#include <string>
#include <vector>

#include "settings/app_settings.hpp"

namespace hotkeys {

std::string apply_replacements(const std::string& text, const std::vector<settings::DictionaryReplacement>& rules);

// The rule's phrase with every pattern-special character escaped, so it matches only itself.
std::string escape_for_pattern(const std::string& phrase);
// The phrase as a pattern matching it under simple case folding.
std::string case_insensitive_literal(const std::string& phrase);

}  // namespace hotkeys
