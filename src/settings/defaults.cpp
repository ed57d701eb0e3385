/*
 * Default values that AppSettings member initializers and the settings reader fall back to.
 */
#include "settings/app_settings.hpp"

namespace settings {
std::string default_language() { return "en"; }
std::string default_none() { return "none"; }
std::string default_pill_idle_style() { return "wordmark"; }
std::vector<std::string> default_recent_languages() { return {"en"}; }
}  // namespace settings
