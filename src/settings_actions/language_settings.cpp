/*
 * Reads and sets the dictation language and its recent-languages list, saving after each change
 * and, for a language other than "en", trying to replace an English-only model selection with a
 * multilingual one.
 */
#include "settings_actions/language_settings.hpp"

#include <algorithm>

#include "settings_actions/engine_hooks.hpp"
#include "settings_actions/setter.hpp"

namespace settings {

std::string get_language(const shell::AppHandle& app) {
  return app.state().settings.with([](const AppSettings& s) { return s.language; });
}

std::vector<std::string> get_recent_languages(const shell::AppHandle& app) {
  return app.state().settings.with([](const AppSettings& s) { return s.recent_languages; });
}

// Erasing first keeps the list free of repeats. For example, pushing "es" onto {de, fr, es, en,
// it} gives {es, de, fr, en, it}, and pushing "ja" onto five others puts "ja" first and drops the
// last.
std::vector<std::string> push_recent_language(std::vector<std::string> recent, const std::string& language) {
  std::erase(recent, language);
  recent.insert(recent.begin(), language);
  if (recent.size() > kMaxRecentLanguages) recent.resize(kMaxRecentLanguages);
  return recent;
}

Result<void> set_language(const shell::AppHandle& app, const std::string& language) {
  auto& st = app.state();
  // The language, the recent list and the decision to switch model are all made under one lock, so
  // the check sees the model that was selected when the language changed.
  const bool switch_model = st.settings.with([&](AppSettings& s) {
    s.language = language;
    s.recent_languages = push_recent_language(std::move(s.recent_languages), language);
    return language != "en" && is_english_only(s.selected_model);
  });
  if (switch_model) {
    const WhisperModelType old = st.settings.with([](const AppSettings& s) { return s.selected_model; });
    const auto& hooks = engine_hooks();
    // If no replacement is found, or switching to it fails, the language change still stands and
    // is saved; a failed switch is only logged.
    if (auto replacement = hooks.find_multilingual_fallback(old)) {
      if (auto r = hooks.set_whisper_model(app, *replacement); r)
        settings_log()->info("[Settings] Auto-switched model {} → {} for language {}", name_of(old),
                             name_of(*replacement), language);
      else
        settings_log()->warn("[Settings] Auto-switch from {} to {} failed: {}", name_of(old), name_of(*replacement),
                             r.error().display());
    }
  }
  // The settings are saved once, after any model switch, so a single save covers both changes.
  if (auto r = save_settings(app); !r) return r;
  settings_log()->info("[Settings] Language set to: {}", language);
  return {};
}

}  // namespace settings
