// Typed keys and Ctrl+V on keyboard layouts with other letters, other shift levels and a second
// group locked, received by a real GTK window.
#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "platform/clipboard.hpp"
#include "platform/key_injector.hpp"
#include "support/keyboard_layout.hpp"
#include "support/receiver_window.hpp"
#include "support/services.hpp"
#include "support/synthetic_keys.hpp"
// Last: Xlib's macros clash with the headers above.
#include <X11/X.h>

using namespace std::chrono_literals;
using testing_support::KeyboardLayout;
using testing_support::keys_for;

namespace {
std::string utf8_of(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) utf8::append(out, c);
  return out;
}

// English and German words, symbols on shifted and AltGr levels, typographic quotes, accents, CJK,
// a character outside the BMP, Cyrillic and a line break: on every layout many characters that the
// active group lacks, on us,ru with the Russian group locked nearly all of them.
const std::u32string kMixed =
    U"The quick brown fox jumps over the lazy dog. Grüße aus Köln: ä ö ü ß € @ { } [ ] ~ | \\ < > 1234!?\n"
    U"— „quotes“ café naïve 東京 ✓ 😀 Привет, мир";

// More distinct characters than all spare keycodes hold, each typed twice far apart: spares are
// bound again while the target is still reading earlier keys.
std::u32string many_distinct() {
  std::u32string text;
  for (char32_t c = U'一'; c < U'一' + 160; ++c) text += c;
  text += U'\n';
  for (char32_t c = U'一'; c < U'一' + 160; ++c) text += c;
  return text;
}
}  // namespace

TEST(KeyboardLayouts, TypedTextIsExactOnEveryLayoutAndGroup) {
  SAYLOOM_REQUIRE_SERVICE(platform::xtest_key_injector() != nullptr, "X display with XTEST");
  struct Case {
    const char* layouts;
    int group;
    unsigned locked_mods;
    std::u32string text;
    bool keymap_untouched;  // every character is on the layout's own keys
  } cases[] = {
      {"us", 0, 0, kMixed, false},
      {"de", 0, 0, kMixed, false},
      {"fr", 0, 0, kMixed, false},
      {"us,ru", 1, 0, kMixed, false},
      {"us", 0, LockMask, kMixed, false},     // Caps Lock on
      {"us,ru", 1, Mod2Mask, kMixed, false},  // Num Lock on
      {"de", 0, 0, U"@ € { } [ ] \\ | ~ µ ² ³ @€{}[]\\|~ Straße", true},
      {"us", 0, 0, many_distinct(), false},
      {"us,ru", 1, 0, U"Съешь же ещё этих мягких французских булок, да выпей чаю.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layouts) + " locked modifiers " + std::to_string(c.locked_mods));
    KeyboardLayout layout(c.layouts, c.group, c.locked_mods);
    ASSERT_TRUE(layout.ok());
    const auto before = layout.state();
    ASSERT_EQ(before.locked_group, c.group);
    testing_support::ReceiverWindow receiver;
    ASSERT_TRUE(receiver.ready());
    const auto keymap = layout.keymap();
    const auto keys = keys_for(c.text);
    EXPECT_EQ(platform::xtest_key_injector()->send_keys(keys), static_cast<int>(keys.size() * 2));
    const std::string expected = utf8_of(c.text);
    EXPECT_EQ(receiver.wait_for_text(expected, 10s), expected);
    EXPECT_EQ(layout.state(), before);
    if (c.keymap_untouched) {
      EXPECT_EQ(layout.keymap(), keymap) << "typed through spare keycodes";
    }
  }
}

TEST(KeyboardLayouts, ClipboardPasteWithTheRussianGroupLocked) {
  SAYLOOM_REQUIRE_SERVICE(platform::x11_clipboard() != nullptr && platform::xtest_key_injector() != nullptr,
                          "X display with XTEST");
  KeyboardLayout layout("us,ru", 1);
  ASSERT_TRUE(layout.ok());
  testing_support::ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  const std::string text = "pasted while Русская раскладка is active";
  ASSERT_TRUE(platform::x11_clipboard()->write_text(text));
  EXPECT_EQ(platform::xtest_key_injector()->send_ctrl_v(), 4);
  EXPECT_EQ(receiver.wait_for_text(text, 3s), text);
  EXPECT_EQ(layout.state().locked_group, 1);
}
