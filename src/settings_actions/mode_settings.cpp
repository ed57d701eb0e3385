/*
 * Validates, creates, renames and deletes the user's custom processing modes, and provides the
 * Unicode helpers those rules use. Names and prompts are trimmed and checked before any lock is
 * taken. Each change to the mode list happens inside one settings lock and is followed by a save.
 * Ids are built from the name's slug when a mode is added and never change afterwards.
 */
#include "settings_actions/mode_settings.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/global_shortcuts.hpp"
#include "settings_actions/setter.hpp"

namespace settings {

namespace {

// The prompt limit counts Unicode scalar values, not bytes, so a prompt of 2000 multi-byte
// characters is accepted.
std::optional<AppError> check_name_and_prompt(const std::string& name, const std::string& prompt) {
  if (name.empty()) return AppError::settings("Mode name cannot be empty");
  if (prompt.empty()) return AppError::settings("System prompt cannot be empty");
  if (char_count(prompt) > kMaxSystemPromptChars)
    return AppError::settings(fmt::format("System prompt must be {} characters or fewer", kMaxSystemPromptChars));
  return std::nullopt;
}

// Letters (anything with the Alphabetic property) and the three numeric categories count toward a
// slug. Everything else becomes a separator.
bool alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace

std::string trim_unicode(std::string_view s) {
  auto begin = 0;
  const auto n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  // Leading.
  while (i < n) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    // A negative c marks an ill-formed byte sequence; trimming stops there rather than dropping
    // bytes that are not whitespace.
    if (c < 0 || !u_isUWhiteSpace(c)) {
      i = at;
      break;
    }
  }
  begin = i;
  int32_t end = n;
  while (end > begin) {
    int32_t at = end;
    UChar32 c;
    // U8_PREV moves at back to the start of the previous character without going below begin. end
    // only moves when that character is whitespace.
    U8_PREV(s.data(), begin, at, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = at;
  }
  return std::string(s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

// Each ill-formed sequence that U8_NEXT steps over is counted as one character.
std::size_t char_count(std::string_view s) {
  std::size_t count = 0;
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    ++count;
  }
  return count;
}

// For example, the trimmed name "My  Mode!!" lowers to "my  mode!!", becomes "my-mode-" with
// separator runs collapsed, and is returned as "my-mode". A name with no alphanumerics gives an
// empty slug.
std::string mode_slug(std::string_view name) {
  icu::UnicodeString lower = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  lower.toLower(icu::Locale::getRoot());
  std::string out;
  for (int32_t i = 0; i < lower.length();) {
    const UChar32 c = lower.char32At(i);
    i += U16_LENGTH(c);
    if (alphanumeric(c)) {
      icu::UnicodeString(c).toUTF8String(out);
    } else if (out.empty() || out.back() != '-') {
      out += '-';
    }
  }
  const auto b = out.find_first_not_of('-');
  if (b == std::string::npos) return {};
  return out.substr(b, out.find_last_not_of('-') - b + 1);
}

// Tries "custom-<slug>", then appends "-2", "-3" and so on until the id is unused. For example, if
// "custom-my-mode" and "custom-my-mode-2" exist, the result is "custom-my-mode-3".
std::string unique_mode_id(const std::string& slug, const std::vector<CustomMode>& modes) {
  auto taken = [&](const std::string& id) {
    return std::any_of(modes.begin(), modes.end(), [&](const CustomMode& m) { return m.id == id; });
  };
  const std::string base = fmt::format("custom-{}", slug);
  if (!taken(base)) return base;
  for (unsigned n = 2;; ++n) {
    std::string candidate = fmt::format("{}-{}", base, n);
    if (!taken(candidate)) return candidate;
  }
}

void to_json(nlohmann::ordered_json& j, const CustomMode& m) {
  j = nlohmann::ordered_json{{"id", m.id}, {"name", m.name}, {"system_prompt", m.system_prompt}};
}

std::vector<CustomMode> get_custom_modes(const shell::AppHandle& app) {
  return app.state().settings.with([](const AppSettings& s) { return s.custom_modes; });
}

Result<CustomMode> add_custom_mode(const shell::AppHandle& app, const std::string& name_in,
                                   const std::string& prompt_in) {
  const std::string name = trim_unicode(name_in), prompt = trim_unicode(prompt_in);
  if (auto refused = check_name_and_prompt(name, prompt)) return fail(*refused);
  // The limit check, the id choice and the insertion share one lock, so two adds cannot pick the
  // same id or both pass the limit at 99.
  const std::optional<CustomMode> added = app.state().settings.with([&](AppSettings& s) -> std::optional<CustomMode> {
    if (s.custom_modes.size() >= kMaxCustomModes) return std::nullopt;
    CustomMode m{unique_mode_id(mode_slug(name), s.custom_modes), name, prompt};
    s.custom_modes.push_back(m);
    return m;
  });
  if (!added) return fail(AppError::settings(fmt::format("Too many custom modes (max {})", kMaxCustomModes)));
  if (auto r = save_settings(app); !r) return fail(r.error());
  settings_log()->info("[Settings] Added custom mode: {} ({})", added->name, added->id);
  return *added;
}

Result<void> update_custom_mode(const shell::AppHandle& app, const std::string& id, const std::string& name_in,
                                const std::string& prompt_in) {
  const std::string name = trim_unicode(name_in), prompt = trim_unicode(prompt_in);
  if (auto refused = check_name_and_prompt(name, prompt)) return fail(*refused);
  // Only the name and prompt change; the id keeps the slug of the original name.
  const bool found = app.state().settings.with([&](AppSettings& s) {
    for (auto& m : s.custom_modes) {
      if (m.id != id) continue;
      m.name = name;
      m.system_prompt = prompt;
      return true;
    }
    return false;
  });
  if (!found) return fail(AppError::settings("Custom mode not found: " + id));
  if (auto r = save_settings(app); !r) return r;
  settings_log()->info("[Settings] Updated custom mode: {}", id);
  return {};
}

Result<void> delete_custom_mode(const shell::AppHandle& app, const std::string& id) {
  struct Outcome {
    bool removed = false;
    std::optional<std::string> hotkey;
  };
  // Removal also resets an active selection of this mode to "none" and takes its hotkey out of the
  // settings, all under the same lock.
  const Outcome out = app.state().settings.with([&](AppSettings& s) {
    Outcome o;
    const auto before = s.custom_modes.size();
    std::erase_if(s.custom_modes, [&](const CustomMode& m) { return m.id == id; });
    o.removed = s.custom_modes.size() != before;
    if (!o.removed) return o;
    if (s.active_processing_mode == id) s.active_processing_mode = "none";
    if (auto it = s.mode_hotkeys.find(id); it != s.mode_hotkeys.end()) {
      o.hotkey = it->second;
      s.mode_hotkeys.erase(it);
    }
    return o;
  });
  if (!out.removed) return fail(AppError::settings("Custom mode not found: " + id));
  // The shortcut is unregistered outside the lock. A stored hotkey that no longer parses is only
  // dropped from the settings.
  if (out.hotkey) {
    if (auto combo = platform::parse_hotkey(*out.hotkey)) {
      (void)platform::global_shortcuts()->unregister_shortcut(*combo);
      app.state().registered_mode_hotkeys.with([&](auto& m) { m.erase(combo->id()); });
    }
  }
  if (auto r = save_settings(app); !r) return r;
  settings_log()->info("[Settings] Deleted custom mode: {}", id);
  return {};
}

}  // namespace settings
