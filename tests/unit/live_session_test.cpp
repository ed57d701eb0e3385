// The live typing session with a scripted decoder and scripted desktop: when a session starts, what
// each tick types, how a session ends and that none outlives its recording; and the delivery of the
// final text when live typing typed.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "hotkeys/pipeline_guard.hpp"
#include "hotkeys/pipeline_run.hpp"
#include "live/session.hpp"
#include "support/log_capture.hpp"
#include "support/stand_in_engine.hpp"
#include "support/test_app.hpp"

using live::LiveOutcome;
using live::session::Session;
using live::session::Tick;
using namespace std::chrono_literals;
using testing_support::TestApp;

namespace {

// One call to type_keys: how many code points were erased first, then the text typed after them.
struct Typed {
  std::size_t backspaces;
  std::string text;
  bool operator==(const Typed&) const = default;
};

// A session's world: a recording at 16 kHz, a cached engine, a decoder that answers from a script
// and a target that records what was typed into it.
struct LiveScene {
  TestApp app;
  // The scripted callbacks take this lock before touching the script, the decode counters and the
  // typed list, since the session calls them from its own threads.
  std::mutex mutex;
  // Answers for successive decodes, taken front first; once the script is empty, the decoder
  // returns an empty string.
  std::deque<Result<std::string>> script;
  int decodes = 0;
  std::thread::id decode_thread;
  // Runs inside each decode while the lock is held, so a test can change app state in the middle
  // of a decode.
  std::function<void()> during_decode;
  bool modifier = false;
  bool focused = true;
  std::optional<AppError> type_error;
  // A negative value means typing never fails. A positive count lets that many calls through, and
  // at zero each call returns type_error if one is set.
  int typing_successes_left = -1;  // then typing fails with type_error
  std::vector<Typed> typed;
  std::string target_text;  // what the target holds after the typing

  // Sets up the four settings a session needs to start (live typing, auto-paste, processing mode
  // none and Whisper), plus a recording in progress with a cached engine. It then installs
  // scripted services globally. The destructor stops any session and restores the default
  // services, so two scenes must not be alive at once.
  LiveScene() {
    app.state().sample_rate.set(16000);
    app.state().whisper_engine.set(testing_support::stand_in_whisper_engine());
    app.state().is_recording.store(true);
    app.state().settings.with([](settings::AppSettings& s) {
      s.live_typing = true;
      s.auto_paste = true;
      s.active_processing_mode = "none";
      s.asr_engine = AsrEngineKind::Whisper;
    });
    live::session::SessionServices s;
    // Ignores the engine, audio and language, answering only from the script.
    s.transcribe = [this](const whisper::engine::WhisperEngine&, std::span<const float>,
                          const std::string&) -> Result<std::string> {
      std::lock_guard lock(mutex);
      ++decodes;
      decode_thread = std::this_thread::get_id();
      if (during_decode) during_decode();
      if (script.empty()) return std::string();
      auto next = script.front();
      script.pop_front();
      return next;
    };
    s.modifier_held = [this] { return modifier; };
    s.target_is_foreground = [this](const shell::AppHandle&) { return focused; };
    // Each call is recorded and also applied to target_text, so tests can check the resulting text
    // rather than just the calls.
    s.type_keys = [this](std::size_t backspaces, const std::string& text) -> Result<void> {
      std::lock_guard lock(mutex);
      if (typing_successes_left == 0 && type_error) return fail(*type_error);
      if (typing_successes_left > 0) --typing_successes_left;
      typed.push_back({backspaces, text});
      apply(backspaces, text);
      return {};
    };
    // No elevation is reported, so the target can be typed into.
    s.target_elevation = [](const shell::AppHandle&) { return std::optional<std::string>(); };
    // A short tick period keeps the threaded tests quick.
    s.tick_period = 5ms;
    live::session::set_session_services(std::move(s));
  }
  ~LiveScene() {
    (void)live::session::stop_session(app.handle());
    live::session::set_session_services(live::session::default_session_services());
  }

  // Each backspace removes one UTF-8 code point. cut steps back over continuation bytes (top bits
  // 10) to the lead byte. For a two-byte character, cut starts on its second byte, which is a
  // continuation byte, steps back to the first, and both bytes are erased.
  void apply(std::size_t backspaces, const std::string& text) {
    for (std::size_t i = 0; i < backspaces && !target_text.empty(); ++i) {
      std::size_t cut = target_text.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(target_text[cut]) & 0xc0) == 0x80) --cut;
      target_text.erase(cut);
    }
    target_text += text;
  }
  // Queues the decoder's next answer.
  void say(std::string text) {
    std::lock_guard lock(mutex);
    script.push_back(std::move(text));
  }
  // Appends seconds × 16000 samples of 0.1 under the buffer's own mutex, so 0.5 s adds 8000
  // samples.
  void capture(double seconds) {
    std::lock_guard lock(app.state().audio_buffer->mutex);
    app.state().audio_buffer->samples.resize(app.state().audio_buffer->samples.size() +
                                                 static_cast<std::size_t>(seconds * 16000),
                                             0.1f);
  }
  // Payloads of every live-partial event emitted so far, in emission order.
  std::vector<nlohmann::json> partials() {
    std::vector<nlohmann::json> out;
    for (const auto& e : app.events().named("live-partial")) out.push_back(e.payload);
    return out;
  }
};

// Polls every 2 ms until the condition holds, or returns false after the timeout; used where the
// session runs on its own thread.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace

// Each case turns off one condition. A stored stop flag and the start log line are the two signs
// that a session started.
TEST(LiveSession, StartsOnlyForLiveTypingWithAutoPasteNoModeAndWhisper) {
  struct Case {
    const char* name;
    std::function<void(settings::AppSettings&)> change;
    bool starts;
  };
  const std::vector<Case> cases{
      {"all four hold", [](settings::AppSettings&) {}, true},
      {"live typing off", [](settings::AppSettings& s) { s.live_typing = false; }, false},
      {"auto-paste off", [](settings::AppSettings& s) { s.auto_paste = false; }, false},
      {"a processing mode", [](settings::AppSettings& s) { s.active_processing_mode = "clean-up"; }, false},
      {"Parakeet", [](settings::AppSettings& s) { s.asr_engine = AsrEngineKind::Parakeet; }, false},
  };
  // A fresh scene per case, so a session started in one case cannot block the next.
  for (const auto& c : cases) {
    LiveScene scene;
    testing_support::LogCapture logs;
    scene.app.state().settings.with(c.change);
    live::session::start_session(scene.app.handle());
    EXPECT_EQ(scene.app.state().live_session_stop.get() != nullptr, c.starts) << c.name;
    EXPECT_EQ(logs.contains("[Live] session started"), c.starts) << c.name;
  }
}

// The stored stop flag marks a running session, so a second start leaves the first flag untouched.
TEST(LiveSession, ASecondStartWhileAFlagIsStoredDoesNothing) {
  LiveScene scene;
  live::session::start_session(scene.app.handle());
  const auto first = scene.app.state().live_session_stop.get();
  ASSERT_NE(first, nullptr);
  live::session::start_session(scene.app.handle());
  EXPECT_EQ(scene.app.state().live_session_stop.get(), first);
}

TEST(LiveSession, TicksTypeTheStabilisedHypothesisAndItsCorrections) {
  LiveScene scene;
  // Ticks are driven by hand from the test thread instead of by the background session.
  Session session(scene.app.handle(), "en");
  // Long enough that retyping over it needs more backspaces than a single tick will send.
  const std::string long_word(55, 'a');

  scene.capture(0.5);
  EXPECT_EQ(session.tick(), Tick::TooShort);  // below 0.6 s nothing is decoded
  EXPECT_EQ(scene.decodes, 0);

  struct Step {
    std::string hypothesis;
    Tick tick;
    std::string target;  // what the target holds afterwards
  };
  // Each step queues one answer and adds 0.1 s, so every tick decodes. The first tick types
  // everything, and later ticks type only the difference from what the target already holds.
  const std::vector<Step> steps{
      {"hello wor", Tick::Typed, "hello wor"},
      {"hello world how", Tick::Typed, "hello world how"},
      // Revised: the committed word stays, the tail is corrected in place.
      {"hello word now", Tick::Typed, "hello word now"},
      {"hello " + long_word, Tick::Typed, "hello " + long_word},
      // 55 backspaces would be needed: not typed this tick, the target keeps the older text.
      {"hello bbbb", Tick::TooManyBackspaces, "hello " + long_word},
      {"hello " + long_word + " more", Tick::Typed, "hello " + long_word + " more"},
      // An empty hypothesis changes nothing; a shorter one takes its last word back.
      {"", Tick::NoText, "hello " + long_word + " more"},
      {"hello " + long_word, Tick::Typed, "hello " + long_word},
  };
  for (const auto& s : steps) {
    scene.say(s.hypothesis);
    scene.capture(0.1);
    EXPECT_EQ(session.tick(), s.tick) << s.hypothesis;
    EXPECT_EQ(scene.target_text, s.target) << s.hypothesis;
    // The session's own record of typed text must match what the target really holds, including
    // after a tick that typed nothing.
    EXPECT_EQ(session.outcome().typed_text, scene.target_text) << s.hypothesis;
  }
  EXPECT_TRUE(session.outcome().injected);
  EXPECT_EQ(scene.typed.front(), (Typed{0, "hello wor"}));
  EXPECT_EQ(scene.typed[1], (Typed{0, "ld how"}));
  // The target held "hello world how" and must become "hello word now". The common prefix is
  // "hello wor", so the 6 code points of "ld how" are erased and "d now" is typed.
  EXPECT_EQ(scene.typed[2], (Typed{6, "d now"}));
  // The decode ran on the blocking pool, not on the tick's thread.
  EXPECT_NE(scene.decode_thread, std::this_thread::get_id());
  const auto partials = scene.partials();
  ASSERT_FALSE(partials.empty());
  // partials[1] comes from the second tick: "hello" is agreed between the first two hypotheses,
  // and the rest is still tail.
  EXPECT_EQ(partials[1], (nlohmann::json{{"committed", "hello"}, {"tail", "world how"}, {"tail_glued", false}}));
}

TEST(LiveSession, AHeldModifierOrAnUnfocusedTargetTypesNothing) {
  LiveScene scene;
  Session session(scene.app.handle(), "en");
  scene.capture(1.0);
  scene.say("one two");
  ASSERT_EQ(session.tick(), Tick::Typed);

  scene.modifier = true;
  scene.say("one two three");
  // The modifier check comes before decoding, so this tick's answer stays queued for the next
  // tick. It emits no partial either, as the count of four at the end shows.
  EXPECT_EQ(session.tick(), Tick::ModifierHeld);
  EXPECT_EQ(scene.decodes, 1) << "a tick with a modifier held does not even decode";
  scene.modifier = false;

  scene.focused = false;
  // Unfocused ticks still decode and report their hypothesis but type nothing, so the target stays
  // at "one two".
  EXPECT_EQ(session.tick(), Tick::NotFocused);
  scene.say("one two three four");
  EXPECT_EQ(session.tick(), Tick::NotFocused);
  EXPECT_EQ(scene.target_text, "one two");
  // Focus back: the whole difference goes in at once.
  scene.focused = true;
  scene.say("one two three four five");
  EXPECT_EQ(session.tick(), Tick::Typed);
  EXPECT_EQ(scene.target_text, "one two three four five");
  // The diff is taken against what was actually typed, not against the unfocused hypotheses, so
  // the whole gap goes in as one call with no backspaces.
  EXPECT_EQ(scene.typed.back(), (Typed{0, " three four five"}));
  EXPECT_EQ(scene.partials().size(), 4u) << "the unfocused ticks still report their hypothesis";
}

TEST(LiveSession, AnEngineInvalidatedMidDecodeIsDroppedButItsTextIsUsed) {
  LiveScene scene;
  testing_support::LogCapture logs;
  Session session(scene.app.handle(), "en");
  scene.capture(1.0);
  // Bumping the generation during the decode makes the engine that was used for it stale.
  scene.during_decode = [&] { scene.app.state().engine_generation.fetch_add(1); };
  scene.say("still typed");
  EXPECT_EQ(session.tick(), Tick::Typed);
  EXPECT_EQ(scene.target_text, "still typed");
  // The stale engine is dropped from the cache after its text is typed, so the next tick finds no
  // engine and does not decode.
  EXPECT_EQ(scene.app.state().whisper_engine.get(), nullptr);
  EXPECT_TRUE(logs.contains("[Live] engine cache invalidated mid-decode; dropping stale engine"));
  EXPECT_EQ(session.tick(), Tick::NoEngine);
  EXPECT_EQ(scene.decodes, 1);
}

TEST(LiveSession, ANewRecordingInTheBufferStartsTheAudioAfresh) {
  LiveScene scene;
  Session session(scene.app.handle(), "en");
  scene.capture(2.0);
  scene.say("first");
  ASSERT_EQ(session.tick(), Tick::Typed);
  // 2 s at 16 kHz.
  EXPECT_EQ(session.accumulated_samples(), 32000u);
  {
    std::lock_guard lock(scene.app.state().audio_buffer->mutex);
    // The buffer now holds fewer samples than the session has already seen. This counts as a new
    // recording: the session's count restarts at 8000 (0.5 s), below the 0.6 s needed for a
    // decode.
    scene.app.state().audio_buffer->samples.assign(8000, 0.1f);
  }
  EXPECT_EQ(session.tick(), Tick::TooShort);
  EXPECT_EQ(session.accumulated_samples(), 8000u);
}

TEST(LiveSession, FailedTypingEndsTheSessionAndStopReturnsWhatWasTyped) {
  LiveScene scene;
  testing_support::LogCapture logs;
  scene.capture(1.0);
  scene.say("typed once");
  scene.say("typed once more");
  // With one success allowed, the first typing call goes through and the second fails with this
  // error.
  scene.type_error = AppError::paste("SendInput accepted only 0/10 live-typing events");
  scene.typing_successes_left = 1;
  live::session::start_session(scene.app.handle());
  // start_session runs the ticks on its own thread, so results are polled rather than checked at
  // once.
  ASSERT_TRUE(eventually([&] { return logs.contains("[Live] inject failed"); }));
  // Three partials: one for each of the two decoded hypotheses, then an empty one sent when the
  // session ends.
  ASSERT_TRUE(eventually([&] { return scene.partials().size() == 3; }));
  EXPECT_EQ(scene.partials().back(), (nlohmann::json{{"committed", ""}, {"tail", ""}}));
  // Ended by itself, it keeps its flag: no second session for this recording.
  ASSERT_NE(scene.app.state().live_session_stop.get(), nullptr);
  const auto outcome = live::session::stop_session(scene.app.handle());
  ASSERT_TRUE(outcome);
  // The outcome carries only the text that reached the target and whether anything was injected.
  EXPECT_EQ(*outcome, (LiveOutcome{"typed once", true}));
  EXPECT_TRUE(logs.contains("[Live] session stopped"));
  EXPECT_EQ(scene.app.state().live_session_stop.get(), nullptr);
  // Stopping clears both the flag and the stored task.
  EXPECT_FALSE(scene.app.state().live_session_task.get().has_value());
}

TEST(LiveSession, StoppingWithoutASessionReturnsNothingAndLogsNothing) {
  LiveScene scene;
  testing_support::LogCapture logs;
  // With no flag stored, stopping returns an empty optional and writes no line.
  EXPECT_FALSE(live::session::stop_session(scene.app.handle()));
  EXPECT_FALSE(logs.contains("[Live]"));
}

TEST(LiveSession, ATargetRunningElevatedGetsNoLiveTyping) {
  LiveScene scene;
  auto s = live::session::session_services();
  // Any non-empty elevation description ends the session before any decode or partial. Stopping
  // still returns an outcome, just an empty one.
  s.target_elevation = [](const shell::AppHandle&) { return std::optional<std::string>("Admin console"); };
  live::session::set_session_services(s);
  scene.capture(1.0);
  scene.say("never typed");
  live::session::start_session(scene.app.handle());
  const auto outcome = live::session::stop_session(scene.app.handle());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, LiveOutcome{});
  EXPECT_EQ(scene.decodes, 0);
  EXPECT_TRUE(scene.partials().empty());
}

// A recording that ends without a dictation run (a capture error, the tray) or is followed by
// another one closes its session and frees the flag, so the next recording gets live typing.
TEST(LiveSession, NoSessionOutlivesItsRecording) {
  // A recording can end by is_recording being cleared or by recording_serial moving on. Either way
  // the session must end by itself and clear its flag, so a later start succeeds.
  for (const bool restart : {false, true}) {
    LiveScene scene;
    live::session::start_session(scene.app.handle());
    ASSERT_NE(scene.app.state().live_session_stop.get(), nullptr);
    if (restart) scene.app.state().recording_serial.fetch_add(1);  // stopped and started again
    else scene.app.state().is_recording.store(false);
    EXPECT_TRUE(eventually([&] { return scene.app.state().live_session_stop.get() == nullptr; })) << restart;
    scene.app.state().is_recording.store(true);
    live::session::start_session(scene.app.handle());
    EXPECT_NE(scene.app.state().live_session_stop.get(), nullptr) << restart;
  }
}

TEST(LiveSession, AFailedRunStopsTheSessionItDidNotReach) {
  LiveScene scene;
  // This pipeline fails at once; the guarded run must still stop the live session started for this
  // recording.
  hotkeys::set_dictation_pipeline([](const shell::AppHandle&, const std::string&) -> Result<void> {
    return fail(AppError::recording("failed before its first step"));
  });
  live::session::start_session(scene.app.handle());
  ASSERT_NE(scene.app.state().live_session_stop.get(), nullptr);
  EXPECT_FALSE(hotkeys::run_pipeline_guarded(scene.app.handle()));
  // Puts the default pipeline back before the checks.
  hotkeys::set_dictation_pipeline(nullptr);
  EXPECT_EQ(scene.app.state().live_session_stop.get(), nullptr);
  EXPECT_FALSE(scene.app.state().live_session_task.get().has_value());
}

// Delivery after live typing: the target is reconciled to the final text (after replacements);
// when that cannot happen the final text waits on the clipboard, never lost.
TEST(LiveDelivery, TheFinalTextIsReconciledOrKeptOnTheClipboard) {
  using paste::inject::ReconcileOutcome;
  struct Case {
    const char* name;
    Result<ReconcileOutcome> reconcile;
    std::vector<std::string> clipboard;
  };
  // Only a completed reconcile leaves the clipboard alone. A target that lost focus, or typing
  // that failed, puts the final text, after replacements, on the clipboard.
  const std::vector<Case> cases{
      {"reconciled", ReconcileOutcome::Completed, {}},
      {"target not focused", ReconcileOutcome::NotFocused, {"hello world"}},
      {"typing failed", fail(AppError::paste("SendInput accepted only 3/8 live-typing events")), {"hello world"}},
  };
  for (const auto& c : cases) {
    TestApp app;
    app.state().settings.with([](settings::AppSettings& s) {
      s.auto_paste = true;
      s.replacements = {{"wrld", "world"}};
    });
    std::vector<std::pair<std::string, std::string>> reconciled;
    std::vector<std::string> clipboard, pasted;
    auto services = hotkeys::default_pipeline_services();
    // Records the typed text alongside the final text it is asked to reach.
    services.reconcile_live_text = [&](const shell::AppHandle&, const std::string& typed, const std::string& final_text) {
      reconciled.emplace_back(typed, final_text);
      return c.reconcile;
    };
    services.set_clipboard_text = [&](const shell::AppHandle&, const std::string& t) -> Result<void> {
      clipboard.push_back(t);
      return {};
    };
    // Both paste paths record their text, so the test can show that neither runs after live
    // typing.
    services.paste_text = services.type_out_text = [&](const shell::AppHandle&,
                                                       const std::string& t) -> Result<paste::PasteReport> {
      pasted.push_back(t);
      return paste::PasteReport{};
    };
    // A no-op, so no window is touched.
    services.guard_pill_window = [](const shell::AppHandle&) {};
    hotkeys::PipelineRun run{app.handle(), services, "session", {}};
    // Live typing got "hello wor" into the target. The replacement turns the raw "hello wrld" into
    // "hello world", which is what reconcile must reach.
    run.live_outcome = LiveOutcome{"hello wor", true};
    run.raw_text = "hello wrld";
    run.pipeline_start = hotkeys::Clock::now();
    hotkeys::finish_run(run);
    EXPECT_EQ(reconciled, (std::vector<std::pair<std::string, std::string>>{{"hello wor", "hello world"}})) << c.name;
    EXPECT_EQ(clipboard, c.clipboard) << c.name;
    EXPECT_TRUE(pasted.empty()) << c.name;
    // The completed detail line must appear exactly when the reconcile completed, that is, when
    // nothing went to the clipboard.
    const bool completed = std::find(run.run_details.begin(), run.run_details.end(),
                                     "paste=completed, paste_mode=live_reconcile") != run.run_details.end();
    EXPECT_EQ(completed, c.clipboard.empty()) << c.name;
  }
}
