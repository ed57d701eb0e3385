// Hotkey texts: modifiers and one key joined by "+", names compared without regard to case.
#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/global_shortcuts.hpp"

namespace platform {

namespace {

// Folds ASCII letters byte by byte. The unsigned char cast keeps bytes above 127 out of tolower's
// undefined range.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Expects lowercase input from lower(). Several spellings share one bit, so "Control+Cmd+A" and
// "ctrl+super+a" produce the same modifiers.
std::optional<std::uint32_t> modifier_of(const std::string& t) {
  if (t == "ctrl" || t == "control" || t == "cmdorctrl" || t == "commandorcontrol" || t == "cmdorcontrol" ||
      t == "commandorctrl")
    return kModCtrl;
  if (t == "shift") return kModShift;
  if (t == "alt" || t == "option") return kModAlt;
  if (t == "super" || t == "meta" || t == "cmd" || t == "command" || t == "win" || t == "windows") return kModSuper;
  return std::nullopt;
}

// Keyed by lowercase text, so aliases and punctuation ("esc", "-", "[") resolve to one canonical
// name. "+" can never be a key, because parse_hotkey splits on it first.
const std::vector<std::pair<std::string, std::string>>& named_keys() {
  static const std::vector<std::pair<std::string, std::string>> keys = {
      {"space", "Space"},         {"enter", "Enter"},           {"return", "Enter"},
      {"tab", "Tab"},             {"escape", "Escape"},         {"esc", "Escape"},
      {"backspace", "Backspace"}, {"delete", "Delete"},         {"del", "Delete"},
      {"insert", "Insert"},       {"home", "Home"},             {"end", "End"},
      {"pageup", "PageUp"},       {"pagedown", "PageDown"},     {"up", "ArrowUp"},
      {"arrowup", "ArrowUp"},     {"down", "ArrowDown"},        {"arrowdown", "ArrowDown"},
      {"left", "ArrowLeft"},      {"arrowleft", "ArrowLeft"},   {"right", "ArrowRight"},
      {"arrowright", "ArrowRight"}, {"minus", "Minus"},         {"-", "Minus"},
      {"equal", "Equal"},         {"=", "Equal"},               {"comma", "Comma"},
      {",", "Comma"},             {"period", "Period"},         {".", "Period"},
      {"slash", "Slash"},         {"/", "Slash"},               {"backslash", "Backslash"},
      {"\\", "Backslash"},        {"semicolon", "Semicolon"},   {";", "Semicolon"},
      {"quote", "Quote"},         {"'", "Quote"},               {"bracketleft", "BracketLeft"},
      {"[", "BracketLeft"},       {"bracketright", "BracketRight"}, {"]", "BracketRight"},
      {"backquote", "Backquote"}, {"`", "Backquote"},
  };
  return keys;
}

// Letters come as "a" or "keya" and give "A"; digits come as "1" or "digit1" and give "Digit1".
// Function keys accept one or two digits from 1 to 24, so "f5" gives "F5", while "f05" (leading
// zero), "f0" and "f25" fall through. A miss there, as with "f05", is then checked against the
// named keys and finds nothing.
std::optional<std::string> key_of(const std::string& t) {
  if (t.size() == 1 && t[0] >= 'a' && t[0] <= 'z') return std::string(1, static_cast<char>(t[0] - 'a' + 'A'));
  if (t.size() == 4 && t.rfind("key", 0) == 0 && t[3] >= 'a' && t[3] <= 'z')
    return std::string(1, static_cast<char>(t[3] - 'a' + 'A'));
  if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') return "Digit" + t;
  if (t.size() == 6 && t.rfind("digit", 0) == 0 && t[5] >= '0' && t[5] <= '9') return "Digit" + t.substr(5);
  if (t.size() >= 2 && t.size() <= 3 && t[0] == 'f' && std::all_of(t.begin() + 1, t.end(), ::isdigit)) {
    const int n = std::stoi(t.substr(1));
    if (n >= 1 && n <= 24 && t[1] != '0') return "F" + std::to_string(n);
  }
  for (const auto& [name, canonical] : named_keys())
    if (t == name) return canonical;
  return std::nullopt;
}

}  // namespace

std::string HotkeyParseError::debug() const {
  const char* name = kind == HotkeyParseErrorKind::UnsupportedKey ? "UnsupportedKey"
                     : kind == HotkeyParseErrorKind::EmptyToken   ? "EmptyToken"
                                                                  : "InvalidFormat";
  return fmt::format("{}(\"{}\")", name, text);
}

// Splits on "+", trims each token, and accepts any number of leading modifiers followed by exactly
// one key. Some traces: " ctrl + shift + space " gives Ctrl|Shift with Space; "Ctrl+Shift" ends on
// a modifier and fails as InvalidFormat; "A+Ctrl" fails as InvalidFormat because the key is not
// last; "Ctrl+Foo" fails as UnsupportedKey carrying "Foo". Repeated modifiers are simply OR-ed
// together.
std::expected<Shortcut, HotkeyParseError> parse_hotkey(std::string_view text) {
  const std::string_view whole = trim(text);
  // Blank or whitespace-only text is reported as EmptyToken with the untrimmed text.
  if (whole.empty()) return std::unexpected(HotkeyParseError{HotkeyParseErrorKind::EmptyToken, std::string(text)});
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  while (true) {
    const auto plus = whole.find('+', start);
    // A leading, trailing or doubled "+" produces an empty token here, which the loop below
    // rejects as EmptyToken.
    tokens.push_back(trim(whole.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Shortcut s;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].empty()) return std::unexpected(HotkeyParseError{HotkeyParseErrorKind::EmptyToken, std::string(text)});
    const std::string t = lower(tokens[i]);
    const bool last = i + 1 == tokens.size();
    if (auto m = modifier_of(t)) {
      if (last) return std::unexpected(HotkeyParseError{HotkeyParseErrorKind::InvalidFormat, std::string(text)});
      s.modifiers |= *m;
      continue;
    }
    auto key = key_of(t);
    // The key lookup runs before the position check, so "Foo+A" reports UnsupportedKey("Foo")
    // rather than InvalidFormat. Only this kind carries the single token; the others carry the
    // whole text.
    if (!key) return std::unexpected(HotkeyParseError{HotkeyParseErrorKind::UnsupportedKey, std::string(tokens[i])});
    if (!last) return std::unexpected(HotkeyParseError{HotkeyParseErrorKind::InvalidFormat, std::string(text)});
    s.key = *key;
  }
  // A successful parse always has a key, because the last token can be neither empty nor a
  // modifier.
  return s;
}

// The modifier order is fixed at Ctrl, Alt, Shift, Super, whatever order the input used.
std::string Shortcut::canonical_text() const {
  std::string out;
  if (modifiers & kModCtrl) out += "Ctrl+";
  if (modifiers & kModAlt) out += "Alt+";
  if (modifiers & kModShift) out += "Shift+";
  if (modifiers & kModSuper) out += "Super+";
  return out + key;
}

// Because the hash runs over canonical_text, both "shift+control+keya" and "Ctrl+Shift+A" hash the
// bytes of "Ctrl+Shift+A" and get the same id.
std::uint32_t Shortcut::id() const {
  // FNV-1a over the canonical form: the same for every spelling of the same combination.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : canonical_text()) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

namespace {
// Function-local statics are built on first use, so the slot and its mutex exist before any caller
// touches them.
std::mutex& facility_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<GlobalShortcuts>& facility_slot() {
  static std::shared_ptr<GlobalShortcuts> f;
  return f;
}
}  // namespace

std::string spaced_hotkey(std::string_view hotkey) {
  std::string out;
  for (char c : hotkey) {
    if (c == '+') out += " + ";
    else out += c;
  }
  return out;
}

std::shared_ptr<GlobalShortcuts> global_shortcuts() {
  std::lock_guard lock(facility_mutex());
  // Created lazily under the lock, so concurrent first callers share one instance. After
  // set_global_shortcuts(nullptr), the next call builds the system backend again.
  if (!facility_slot()) facility_slot() = make_system_global_shortcuts();
  return facility_slot();
}

void set_global_shortcuts(std::shared_ptr<GlobalShortcuts> f) {
  std::lock_guard lock(facility_mutex());
  facility_slot() = std::move(f);
}

}  // namespace platform
