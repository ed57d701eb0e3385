// Live typing into a real window: the session's ticks, driven by a scripted decoder, type through
// XTest into the receiver; after each tick the receiver holds exactly the typed text, and the final
// reconcile leaves exactly the final text. A modifier the user holds keeps a tick from typing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "live/session.hpp"
#include "paste/desktop.hpp"
#include "paste/inject.hpp"
#include "platform/clipboard.hpp"
#include "support/receiver_window.hpp"
#include "support/services.hpp"
#include "support/stand_in_engine.hpp"
#include "support/test_app.hpp"

using live::session::Session;
using live::session::Tick;
using namespace std::chrono_literals;

namespace {

// Points the paste layer at the real X11 facilities and the live session at a scripted
// transcriber. say() queues the next hypothesis and capture() grows the audio buffer that each
// tick reads.
class LiveTyping : public ::testing::Test {
protected:
  // Order matters: the desktop is set before the session types anything, and the receiver's window
  // becomes the target window.
  void SetUp() override {
    SAYLOOM_REQUIRE_SERVICE(platform::xtest_key_injector() != nullptr && platform::x11_desktop_windows() != nullptr,
                            "X display with XTEST");
    paste::Desktop d;
    d.windows = platform::x11_desktop_windows();
    d.clipboard = platform::x11_clipboard();
    d.keys = platform::xtest_key_injector();
    paste::set_desktop(std::move(d));
    receiver = std::make_unique<testing_support::ReceiverWindow>();
    ASSERT_TRUE(receiver->ready());
    app = std::make_unique<testing_support::TestApp>();
    app->state().sample_rate.set(48000);
    app->state().whisper_engine.set(testing_support::stand_in_whisper_engine());
    app->state().target_hwnd.set(receiver->window());
    auto s = live::session::default_session_services();
    // Each transcription pops the next scripted hypothesis under the mutex. With an empty script
    // it returns an empty string.
    s.transcribe = [this](const whisper::engine::WhisperEngine&, std::span<const float>,
                          const std::string&) -> Result<std::string> {
      std::lock_guard lock(mutex);
      if (script.empty()) return std::string();
      auto next = script.front();
      script.pop_front();
      return next;
    };
    live::session::set_session_services(std::move(s));
  }
  // Releases the modifiers in case a failed test left one held, so later tests do not see a stuck
  // modifier.
  void TearDown() override {
    (void)std::system("xdotool keyup ctrl shift alt super 2>/dev/null");
    live::session::set_session_services(live::session::default_session_services());
  }
  void say(const std::string& hypothesis) {
    std::lock_guard lock(mutex);
    script.push_back(hypothesis);
  }
  // Appends seconds × 48000 samples of constant amplitude 0.05; 0.7 s gives 33600 samples. The
  // lock is the buffer's own, the same one the session reads under.
  void capture(double seconds) {
    std::lock_guard lock(app->state().audio_buffer->mutex);
    auto& samples = app->state().audio_buffer->samples;
    samples.resize(samples.size() + static_cast<std::size_t>(seconds * 48000), 0.05f);
  }

  std::unique_ptr<testing_support::ReceiverWindow> receiver;
  std::unique_ptr<testing_support::TestApp> app;
  std::mutex mutex;
  // Shared between the test thread and the transcribe callback, so both use it only under mutex.
  std::deque<Result<std::string>> script;
};

}  // namespace

TEST_F(LiveTyping, EachTickLeavesExactlyTheTypedTextAndTheReconcileTheFinalText) {
  Session session(app->handle(), "en");
  struct Step {
    std::string hypothesis;
    Tick tick;
  };
  const std::vector<Step> steps{
      {"Hello wor", Tick::Typed},
      {"Hello world, how", Tick::Typed},
      {"Hello world, now are", Tick::Typed},         // revised tail
      {"Hello world, now are you café", Tick::Typed},  // growing, with a character the keymap lacks
      {"Hello world, now", Tick::Typed},               // shorter than the committed words
      {"Hello world, now are 東京 👋", Tick::Typed},
  };
  // Each step queues one hypothesis and 0.7 s of audio. The receiver must then hold exactly what
  // the session reports as typed, which covers rewrites as well as additions.
  for (const auto& s : steps) {
    say(s.hypothesis);
    capture(0.7);
    ASSERT_EQ(session.tick(), s.tick) << s.hypothesis;
    const std::string typed = session.outcome().typed_text;
    EXPECT_EQ(receiver->wait_for_text(typed, 5s), typed) << s.hypothesis;
  }
  EXPECT_EQ(session.outcome().typed_text, "Hello world, now are 東京 👋");
  const std::string final_text = "Hello world, how are you in Tokyo 👋!";
  // Turns the text typed so far into the final text in the receiver, which must then match it
  // exactly.
  auto r = paste::inject::reconcile_live_text(app->handle(), session.outcome().typed_text, final_text);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, paste::inject::ReconcileOutcome::Completed);
  EXPECT_EQ(receiver->wait_for_text(final_text, 5s), final_text);
}

TEST_F(LiveTyping, NothingIsTypedWhileTheUserHoldsAModifier) {
  Session session(app->handle(), "en");
  say("first words");
  capture(1.0);
  ASSERT_EQ(session.tick(), Tick::Typed);
  ASSERT_EQ(receiver->wait_for_text("first words", 5s), "first words");
  // No audio is added in this loop. Each tick must return ModifierHeld while the key is down.
  for (const char* key : {"ctrl", "shift", "alt", "super"}) {
    ASSERT_EQ(std::system((std::string("xdotool keydown ") + key).c_str()), 0);
    say(std::string("first words and ") + key);
    EXPECT_EQ(session.tick(), Tick::ModifierHeld) << key;
    ASSERT_EQ(std::system((std::string("xdotool keyup ") + key).c_str()), 0);
    // Drops the unused hypothesis so it does not feed the next tick.
    std::lock_guard lock(mutex);
    script.clear();
  }
  // The receiver still holds only the first words: none of the held ticks typed.
  EXPECT_EQ(receiver->text(), "first words");
  say("first words again");
  ASSERT_EQ(session.tick(), Tick::Typed);
  EXPECT_EQ(receiver->wait_for_text("first words again", 5s), "first words again");
}

TEST_F(LiveTyping, AReconcileWithoutTheFocusTypesNothing) {
  Session session(app->handle(), "en");
  say("kept as typed");
  capture(1.0);
  ASSERT_EQ(session.tick(), Tick::Typed);
  ASSERT_EQ(receiver->wait_for_text("kept as typed", 5s), "kept as typed");
  // Creating a second window takes the focus away from the receiver.
  testing_support::ReceiverWindow other("OtherWindow", "Other");
  ASSERT_TRUE(other.ready());
  auto r = paste::inject::reconcile_live_text(app->handle(), "kept as typed", "kept as final");
  ASSERT_TRUE(r);
  // With the focus elsewhere, the reconcile types nothing into either window.
  EXPECT_EQ(*r, paste::inject::ReconcileOutcome::NotFocused);
  EXPECT_EQ(other.text(), "");
  EXPECT_EQ(receiver->text(), "kept as typed");
}
