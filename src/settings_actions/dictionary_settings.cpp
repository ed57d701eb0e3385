/*
 * Reads and replaces the dictionary's vocabulary and replacement lists held in the shared
 * settings. A setter rejects the whole list, leaving settings untouched, if it has more than
 * kMaxDictionaryEntries items or any string longer than kMaxDictionaryTextChars by char_count.
 * Otherwise it stores the list and saves. Changing the vocabulary also invalidates the cached
 * Whisper engine.
 */
#include "settings_actions/dictionary_settings.hpp"

#include <fmt/format.h>

#include "settings_actions/mode_settings.hpp"
#include "settings_actions/setter.hpp"

namespace settings {

void to_json(nlohmann::ordered_json& j, const DictionaryReplacement& r) {
  j = nlohmann::ordered_json{{"from", r.from}, {"to", r.to}};
}

std::vector<std::string> get_dictionary_vocabulary(const shell::AppHandle& app) {
  // Returns a copy taken inside settings.with, so callers hold no reference into shared state.
  return app.state().settings.with([](const AppSettings& s) { return s.vocabulary; });
}

std::vector<DictionaryReplacement> get_dictionary_replacements(const shell::AppHandle& app) {
  return app.state().settings.with([](const AppSettings& s) { return s.replacements; });
}

Result<void> set_dictionary_vocabulary(const shell::AppHandle& app, const std::vector<std::string>& vocabulary) {
  // Example: 101 terms fail with "Too many vocabulary terms (max 100)" before any term is checked.
  if (vocabulary.size() > kMaxDictionaryEntries)
    return fail(AppError::settings(fmt::format("Too many vocabulary terms (max {})", kMaxDictionaryEntries)));
  for (const auto& term : vocabulary)
    if (char_count(term) > kMaxDictionaryTextChars)
      return fail(AppError::settings(fmt::format("Vocabulary terms must be {} characters or fewer", kMaxDictionaryTextChars)));
  auto& st = app.state();
  st.settings.with([&](AppSettings& s) { s.vocabulary = vocabulary; });
  // The prompt is baked into the cached engine's use; a run holding it sees the new generation.
  st.engine_generation.fetch_add(1);
  st.whisper_engine.take();
  // A failed save returns its error, but the stored list and the cleared engine cache stay in
  // memory.
  if (auto r = save_settings(app); !r) return r;
  settings_log()->info("[Settings] Dictionary vocabulary updated (engine cache cleared)");
  return {};
}

Result<void> set_dictionary_replacements(const shell::AppHandle& app,
                                         const std::vector<DictionaryReplacement>& replacements) {
  if (replacements.size() > kMaxDictionaryEntries)
    return fail(AppError::settings(fmt::format("Too many dictionary replacements (max {})", kMaxDictionaryEntries)));
  for (const auto& r : replacements)
    if (char_count(r.from) > kMaxDictionaryTextChars || char_count(r.to) > kMaxDictionaryTextChars)
      return fail(AppError::settings(
          fmt::format("Dictionary replacement strings must be {} characters or fewer", kMaxDictionaryTextChars)));
  // Unlike vocabulary, replacements leave the engine cache alone.
  return patch_and_save(app, [&](AppSettings& s) { s.replacements = replacements; },
                        "[Settings] Dictionary replacements updated");
}

}  // namespace settings
