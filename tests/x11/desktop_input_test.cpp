#include <gtest/gtest.h>

#include <thread>

#include "platform/clipboard.hpp"
#include "platform/desktop_windows.hpp"
#include "platform/key_injector.hpp"
#include "platform/process_info.hpp"
#include "support/receiver_window.hpp"
#include "support/services.hpp"
#include "support/synthetic_keys.hpp"

using namespace std::chrono_literals;

using testing_support::keys_for;

// Both window lookups use the receiver's real X window, and the process facts use its pid.
TEST(DesktopInput, ForegroundWindowFactsComeFromTheRealWindow) {
  SAYLOOM_REQUIRE_SERVICE(platform::x11_desktop_windows() != nullptr, "X display");
  testing_support::ReceiverWindow receiver("Chrome_WidgetWin_1", "Notes — draft");
  ASSERT_TRUE(receiver.ready());
  auto windows = platform::x11_desktop_windows();
  EXPECT_EQ(windows->class_of(receiver.window()), "Chrome_WidgetWin_1");
  EXPECT_EQ(windows->title_of(receiver.window()), "Notes — draft");
  EXPECT_EQ(windows->pid_of(receiver.window()), static_cast<std::uint32_t>(receiver.pid()));
  auto exe = platform::process_executable(receiver.pid());
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->filename(), "text_receiver");
  EXPECT_TRUE(platform::process_start_time(receiver.pid()));
  EXPECT_TRUE(windows->exists(receiver.window()));
  const auto gone = receiver.window();
  receiver.kill();
  // The kill takes effect asynchronously, so this polls up to 100 times at 20 ms, about two
  // seconds, before checking. A window that no longer exists reports pid 0.
  for (int i = 0; i < 100 && windows->exists(gone); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(windows->exists(gone));
  EXPECT_EQ(windows->pid_of(gone), 0u);
}

TEST(DesktopInput, ClipboardPasteReachesTheFocusedWindow) {
  SAYLOOM_REQUIRE_SERVICE(platform::x11_clipboard() != nullptr && platform::xtest_key_injector() != nullptr,
                          "X display with XTEST");
  testing_support::ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  auto clipboard = platform::x11_clipboard();
  // The text is read back first, so a failed paste points at the key injection rather than the
  // clipboard write.
  ASSERT_TRUE(clipboard->write_text("pasted through the clipboard"));
  EXPECT_EQ(clipboard->read_text().value_or(""), "pasted through the clipboard");
  // A result of 4 fits the two-events-per-key count that send_keys returns below: a press and a
  // release for each of Ctrl and V.
  EXPECT_EQ(platform::xtest_key_injector()->send_ctrl_v(), 4);
  EXPECT_EQ(receiver.wait_for_text("pasted through the clipboard", 3s), "pasted through the clipboard");
}

TEST(DesktopInput, TypedKeysIncludingTextTheKeymapLacks) {
  SAYLOOM_REQUIRE_SERVICE(platform::xtest_key_injector() != nullptr, "X display with XTEST");
  testing_support::ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  // Upper case, punctuation, accented letters, a line break, CJK and a character outside the BMP.
  const std::u32string text = U"Hello, Wörld! café\nnaïve — 東京 ✓ 😀";
  // keys_for also builds key events for characters the active keymap has no key for, such as CJK
  // and the emoji.
  const auto keys = keys_for(text);
  // send_keys returns one press and one release per key, so a complete run returns twice the key
  // count.
  EXPECT_EQ(platform::xtest_key_injector()->send_keys(keys), static_cast<int>(keys.size() * 2));
  const std::string expected = "Hello, Wörld! café\nnaïve — 東京 ✓ 😀";
  EXPECT_EQ(receiver.wait_for_text(expected, 5s), expected);
}
