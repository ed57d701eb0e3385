/*
 * Checks the hotkey text parser from the outside, one table row at a time. It covers the accepted
 * spellings with the modifier mask and key name each yields, the debug text of each failure kind,
 * and the identifier of a parsed shortcut, which matches only when modifiers and key match. It
 * also covers the spaced form shown for a stored hotkey.
 */
#include <gtest/gtest.h>

#include "platform/global_shortcuts.hpp"

namespace {

using platform::parse_hotkey;

// Modifier names match regardless of case and spacing around the plus. Aliases fold into one flag:
// CommandOrControl and Control both give kModCtrl. A bare digit comes back as Digit1 and KeyA as
// A, and a repeated modifier is simply absorbed into the mask.
TEST(HotkeyText, ParsesModifiersAndOneKey) {
  struct Case {
    const char* text;
    std::uint32_t mods;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"Ctrl+Shift+Space", platform::kModCtrl | platform::kModShift, "Space"},
      {"ctrl + shift + space", platform::kModCtrl | platform::kModShift, "Space"},
      {"CommandOrControl+K", platform::kModCtrl, "K"},
      {"Alt+F12", platform::kModAlt, "F12"},
      {"Super+1", platform::kModSuper, "Digit1"},
      {"Shift+Digit1", platform::kModShift, "Digit1"},
      {"Control+KeyA", platform::kModCtrl, "A"},
      {"Ctrl+Alt+ArrowUp", platform::kModCtrl | platform::kModAlt, "ArrowUp"},
      {"F5", 0, "F5"},
      {"Ctrl+Ctrl+Enter", platform::kModCtrl, "Enter"},
  };
  for (const auto& c : cases) {
    auto s = parse_hotkey(c.text);
    // ASSERT stops the case before the empty result is dereferenced, and the printed error shows
    // which kind the parser returned for a rejected spelling.
    ASSERT_TRUE(s.has_value()) << c.text << ": " << s.error().debug();
    EXPECT_EQ(s->modifiers, c.mods) << c.text;
    EXPECT_EQ(s->key, c.key) << c.text;
  }
}

// The debug text carries the offending token alone for an unsupported key, but the whole input for
// EmptyToken and InvalidFormat. A stray or trailing plus, or empty input, gives EmptyToken. No
// non-modifier key, or two of them, gives InvalidFormat.
TEST(HotkeyText, FailuresNameTheirKindAndText) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Ctrl+Shift+Banana", "UnsupportedKey(\"Banana\")"},
      {"Hyper+A", "UnsupportedKey(\"Hyper\")"},
      {"F25", "UnsupportedKey(\"F25\")"},
      {"", "EmptyToken(\"\")"},
      {"Ctrl++A", "EmptyToken(\"Ctrl++A\")"},
      {"Ctrl+", "EmptyToken(\"Ctrl+\")"},
      {"Ctrl+Shift", "InvalidFormat(\"Ctrl+Shift\")"},
      {"A+B", "InvalidFormat(\"A+B\")"},
  };
  for (const auto& [text, debug] : cases) {
    auto s = parse_hotkey(text);
    ASSERT_FALSE(s.has_value()) << text;
    EXPECT_EQ(s.error().debug(), debug);
  }
}

// Modifier order, letter case and alias spelling leave the identifier unchanged, while any
// differing modifier or key changes it. The canonical text puts Ctrl before Shift whatever order
// the input used.
TEST(HotkeyText, IdentifierIsEqualExactlyForEqualCombinations) {
  // The parse result is dereferenced directly, so every spelling used in this test must parse.
  const auto id = [](const char* t) { return parse_hotkey(t)->id(); };
  EXPECT_EQ(id("Ctrl+Shift+Space"), id("shift+control+SPACE"));
  EXPECT_EQ(id("CmdOrCtrl+1"), id("Ctrl+Digit1"));
  EXPECT_NE(id("Ctrl+Shift+Space"), id("Ctrl+Space"));
  EXPECT_NE(id("Ctrl+Shift+Space"), id("Ctrl+Alt+Space"));
  EXPECT_NE(id("Ctrl+A"), id("Ctrl+B"));
  EXPECT_EQ(parse_hotkey("shift+ctrl+space")->canonical_text(), "Ctrl+Shift+Space");
}

}  // namespace

// As the pages' status bar shows a hotkey: every "+" spaced out, the text itself unchanged.
TEST(HotkeyText, SpacedAsTheStatusBarShowsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ctrl+Shift+Space", "Ctrl + Shift + Space"},
      {"F9", "F9"},
      {"Ctrl+Alt+=", "Ctrl + Alt + ="},
      {"ctrl+shift+k", "ctrl + shift + k"},
      {"", ""},
  };
  // Only the separators change: letter case and key text stay as stored, a single key has no plus
  // to space, and an empty string stays empty.
  for (const auto& [stored, shown] : cases) EXPECT_EQ(platform::spaced_hotkey(stored), shown) << stored;
}
