// The dictation road end to end, driven as a person drives it: the global hotkey pressed through
// XTEST on the test X server, speech played into the PulseAudio test source, the real Whisper engine
// on the blocking pool with the generated "fixed" model (it says kPhrase for any speech) seeded
// into the data folder and the settings file, and the text read back from a real receiver window
// (or the clipboard). Dictionary replacements turn the phrase into the text a scenario needs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "audio/capture.hpp"
#include "hotkeys/pipeline_services.hpp"
#include "hotkeys/press_release.hpp"
#include "hotkeys/registration.hpp"
#include "cloud/backend_url.hpp"
#include "keyring/keyring.hpp"
#include "paste/desktop.hpp"
#include "providers/api_keys.hpp"
#include "providers/endpoints.hpp"
#include "providers/process_text.hpp"
#include "platform/audio_input.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/credential_store.hpp"
#include "settings/app_settings.hpp"
#include "whisper/models_catalogue.hpp"
#include "whisper/models_preload.hpp"
#include "whisper/models_startup.hpp"
#include "support/log_capture.hpp"
#include "support/command_call.hpp"
#include "support/local_server.hpp"
#include "support/receiver_window.hpp"
#include "support/services.hpp"
#include "support/test_app.hpp"
#include "support/wav_file.hpp"

using namespace std::chrono_literals;
using testing_support::ReceiverWindow;
using testing_support::TestApp;

namespace {

constexpr const char* kHotkey = "Ctrl+Shift+F9";
// What the fixed model says.
constexpr const char* kPhrase = "Hello world";
constexpr const char* kXdoHotkey = "ctrl+shift+F9";
// A whole run, from the stop to its last event. The fixed model is quick, but whisper.cpp's spinning
// threads slow to a crawl on a machine busy with other builds, so the bound is generous.
constexpr auto kRunLimit = 90s;

int sh(const std::string& command) { return std::system(command.c_str()); }

std::string sh_out(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (auto n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// What another X client reads from the clipboard.
std::string clipboard_text() { return sh_out("timeout 5 xclip -o -selection clipboard 2>/dev/null"); }

// Another program owns the clipboard with this text (until someone else takes it).
void own_clipboard(const std::string& text) {
  ASSERT_EQ(std::system(("printf '" + text + "' | xclip -selection clipboard >/dev/null 2>&1 &").c_str()), 0);
  for (int i = 0; i < 100 && clipboard_text() != text; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(clipboard_text(), text);
}

// The real jobs, except that a held Whisper job waits until released before it runs, so a test
// can act while the run is transcribing.
class HeldJobs : public hotkeys::TranscriptionJobs {
public:
  explicit HeldJobs(std::shared_ptr<hotkeys::TranscriptionJobs> real) : real_(std::move(real)) {
    release_ = gate_.get_future().share();
  }
  void release() { std::call_once(released_, [this] { gate_.set_value(); }); }
  int calls() const { return calls_.load(); }

  std::future<hotkeys::WhisperOutcome> whisper(hotkeys::WhisperJob job) override {
    ++calls_;
    return std::async(std::launch::async, [this, job = std::move(job)]() mutable {
      release_.wait();
      return real_->whisper(std::move(job)).get();
    });
  }
  std::future<hotkeys::WhisperOutcome> cpu_fallback(std::string model_path, std::vector<float> audio,
                                                    std::vector<std::string> vocabulary,
                                                    std::string language) override {
    return real_->cpu_fallback(std::move(model_path), std::move(audio), std::move(vocabulary), std::move(language));
  }
  std::future<hotkeys::ParakeetOutcome> parakeet(hotkeys::ParakeetJob job) override {
    return real_->parakeet(std::move(job));
  }

private:
  std::shared_ptr<hotkeys::TranscriptionJobs> real_;
  std::atomic<int> calls_{0};
  std::promise<void> gate_;
  std::shared_future<void> release_;
  std::once_flag released_;
};

// A mono 16-bit WAV of digital silence, as a muted microphone delivers it.
void write_silence_wav(const std::filesystem::path& path, double seconds) {
  const std::vector<std::int16_t> zeros(static_cast<std::size_t>(seconds * 22050), 0);
  testing_support::write_wav16_mono(path, zeros, 22050);
}

// The events whose order a dictation promises, as they arrived.
std::vector<std::string> milestones(const std::vector<std::string>& names) {
  static const std::set<std::string> keep{"recording-started",      "recording-stopped", "transcribing",
                                          "transcription-complete", "pipeline-complete", "pipeline-timing",
                                          "paste-target-gone",      "paste-elevation-blocked"};
  std::vector<std::string> out;
  for (const auto& n : names)
    if (keep.contains(n)) out.push_back(n);
  return out;
}

const std::vector<std::string> kDictationOrder{"recording-started",      "recording-stopped", "transcribing",
                                               "transcription-complete", "pipeline-complete", "pipeline-timing"};

// Where the fixed model is read from; a run as another user gets a copy it can reach.
constexpr const char* kFixedModelVar = "SAYLOOM_E2E_FIXED_MODEL";
std::string fixed_model() {
  const char* copy = std::getenv(kFixedModelVar);
  return copy ? copy : SAYLOOM_FIXED_MODEL;
}

class DictationCore : public ::testing::Test {
protected:
  void SetUp() override {
    SAYLOOM_REQUIRE_SERVICE(std::getenv("DISPLAY") != nullptr && sh("xdotool getdisplaygeometry >/dev/null 2>&1") == 0,
                            "X server");
    SAYLOOM_REQUIRE_SERVICE(sh("pactl info >/dev/null 2>&1") == 0, "PulseAudio");
    platform::set_audio_host(nullptr);
    audio::capture::set_desktop_windows(platform::x11_desktop_windows());
    platform::set_global_shortcuts(nullptr);
    app = std::make_unique<TestApp>();
    wav = app->root() / "speech.wav";
    ASSERT_EQ(sh("espeak-ng -w '" + wav.string() + "' 'Please write this sentence into the window in front.'"), 0);
    // The fixed model stands in the models folder as the multilingual tiny model.
    auto models = whisper::models::models_dir();
    ASSERT_TRUE(models);
    std::filesystem::copy_file(fixed_model(), *models / whisper::models::file_name(WhisperModelType::Tiny));
  }

  void TearDown() override {
    if (held) held->release();  // a run a failed assertion left waiting
    if (core_started) (void)hotkeys::unregister_hotkeys(app->handle());
    platform::set_global_shortcuts(nullptr);
    hotkeys::set_pipeline_services(hotkeys::default_pipeline_services());
    paste::set_desktop(real_desktop());
  }

  static paste::Desktop real_desktop() {
    paste::Desktop d;
    d.windows = platform::x11_desktop_windows();
    d.clipboard = platform::x11_clipboard();
    d.keys = platform::xtest_key_injector();
    return d;
  }

  // The core as the application starts it: the seeded settings file loaded, the model found in the
  // models folder, the real services and jobs (held ones when asked), the real X11 hotkey.
  void start_core(const std::string& recording_mode = "toggle", bool auto_paste = true,
                  std::vector<settings::DictionaryReplacement> rules = {}, bool hold_jobs = false) {
    auto services = hotkeys::default_pipeline_services();
    if (hold_jobs) {
      held = std::make_shared<HeldJobs>(services.jobs);
      services.jobs = held;
    }
    hotkeys::set_pipeline_services(std::move(services));
    auto seeded = testing_support::tiny_whisper_settings();
    seeded.hotkey = kHotkey;
    seeded.mode_hotkeys = seeded_mode_hotkeys;
    seeded.recording_mode = recording_mode;
    seeded.auto_paste = auto_paste;
    seeded.replacements = std::move(rules);
    ASSERT_TRUE(app->load_seeded_settings(seeded));
    ASSERT_EQ(app->state().settings.with([](const settings::AppSettings& s) { return s.hotkey; }), kHotkey);
    whisper::models::auto_load_model(app->handle());
    ASSERT_TRUE(app->state().model_path.get().has_value());
    ASSERT_TRUE(hotkeys::setup_global_hotkeys(app->handle()).has_value());
    ASSERT_TRUE(app->events().named("hotkey-registration-failed").empty());
    core_started = true;
  }

  void press() { ASSERT_EQ(sh(std::string("xdotool key --clearmodifiers ") + kXdoHotkey), 0); }
  void play(const std::filesystem::path& file) { ASSERT_EQ(sh("paplay --device=mic '" + file.string() + "'"), 0); }
  void speak() { play(wav); }
  void wait_for(const std::string& event, std::chrono::milliseconds t = 30s, std::size_t count = 1) {
    ASSERT_TRUE(app->events().wait_for(event, t, count)) << "no " << event;
  }
  // One toggle dictation: press, speak, press, and the run's end.
  void dictate() {
    press();
    wait_for("recording-started");
    speak();
    press();
    wait_for("pipeline-timing", kRunLimit);
  }
  std::string completed_text() {
    auto done = app->events().named("transcription-complete");
    return done.empty() ? std::string("<none>") : done.back().payload.value("text", "<no text>");
  }

  // OpenAI played by a server on 127.0.0.1 that rewrites every text into "Greetings, world.", with
  // a key for it in a memory credential store.
  void serve_openai_rewrite(testing_support::LocalServer& openai) {
    openai.server().Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Greetings, world."}}],)"
                      R"("model":"gpt-4o-mini","usage":{"prompt_tokens":9,"completion_tokens":4,"total_tokens":13}})",
                      "application/json");
    });
    openai.start();
    ::setenv(providers::kOpenAiBaseVar, openai.base_url().c_str(), 1);
    keyring::set_store(std::make_shared<platform::MemoryCredentialStore>());
    ASSERT_TRUE(providers::set_provider_api_key(app->handle(), "openai", "sk-test"));
  }
  // Live typing on, with the engine in the cache as the start-up preload leaves it.
  void enable_live_typing() {
    app->state().settings.with([](settings::AppSettings& s) { s.live_typing = true; });
    whisper::models::preload_engine(app->handle());
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!app->state().whisper_engine.get() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    ASSERT_NE(app->state().whisper_engine.get(), nullptr) << "the preload cached no engine";
  }
  // Plays a long stretch of speech into the microphone; live text must reach the receiver while it
  // plays (a "live-partial" with text arrives before the speech ends) and before the stop.
  void speak_with_live_text(ReceiverWindow& receiver, const std::string& live_text) {
    const auto long_wav = app->root() / "long-speech.wav";
    std::string sentences;
    for (int i = 0; i < 5; ++i) sentences += "Please write this sentence into the window in front. ";
    ASSERT_EQ(sh("espeak-ng -w '" + long_wav.string() + "' '" + sentences + "'"), 0);
    auto playing = std::async(std::launch::async, [long_wav] { return sh("paplay --device=mic '" + long_wav.string() + "'"); });
    const bool partial = app->events().wait_for("live-partial", 120s);
    const bool still_playing = playing.wait_for(0s) != std::future_status::ready;
    EXPECT_TRUE(partial) << "no live-partial";
    EXPECT_TRUE(still_playing) << "the first live-partial came only after the speech";
    EXPECT_EQ(receiver.wait_for_text(live_text, 60s), live_text) << "no live text before the stop";
    EXPECT_EQ(playing.get(), 0);
  }
  // Ends the dictation with the main hotkey and waits for the run's last event.
  void stop_and_wait(std::size_t run = 1) {
    press();
    wait_for("pipeline-timing", 120s, run);
  }

  std::map<std::string, std::string> seeded_mode_hotkeys;
  std::unique_ptr<TestApp> app;
  std::shared_ptr<HeldJobs> held;
  std::filesystem::path wav;
  bool core_started = false;
};

TEST_F(DictationCore, ToggleDictationTypesTheReplacedTextIntoTheFocusedWindow) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  own_clipboard("copied before");
  start_core("toggle", true, {{"world", "receiver window"}});
  dictate();
  EXPECT_EQ(completed_text(), "Hello receiver window");
  EXPECT_EQ(receiver.wait_for_text("Hello receiver window", 5s), "Hello receiver window");
  EXPECT_EQ(milestones(app->events().names()), kDictationOrder);
  const auto done = app->events().named("transcription-complete");
  ASSERT_EQ(done.size(), 1u);
  // The engine's own reading of the model's timestamps, and the model the settings name.
  EXPECT_DOUBLE_EQ(done[0].payload.value("voiced_duration_s", 0.0), 1.0);
  EXPECT_EQ(done[0].payload.value("model", ""), display_name(WhisperModelType::Tiny));
  EXPECT_EQ(app->state().get_recording_status(), state::RecordingStatus::Idle);
  // The paste borrowed the clipboard and gave back what it held before.
  EXPECT_EQ(clipboard_text(), "copied before");
}

TEST_F(DictationCore, PushToTalkRecordsWhileTheHotkeyIsHeld) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core("push_to_talk");
  ASSERT_EQ(sh(std::string("xdotool keydown --clearmodifiers ") + kXdoHotkey), 0);
  wait_for("recording-started");
  speak();
  EXPECT_TRUE(app->events().named("transcribing").empty()) << "still recording while held";
  ASSERT_EQ(sh("xdotool keyup F9 && xdotool keyup ctrl+shift"), 0);
  wait_for("pipeline-timing", kRunLimit);
  EXPECT_EQ(completed_text(), kPhrase);
  EXPECT_EQ(receiver.wait_for_text(kPhrase, 5s), kPhrase);
  EXPECT_EQ(milestones(app->events().names()), kDictationOrder);
  // The recording held the speech: about as long as the played file.
  const auto done = app->events().named("transcription-complete");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_GT(done[0].payload.value("audio_duration_s", 0.0), 1.5);
}

TEST_F(DictationCore, AWebviewTargetGetsTheTextTypedOutIncludingNonAsciiAndTheClipboardIsUntouched) {
  ReceiverWindow receiver("Chrome_WidgetWin_1", "Notes — draft");
  ASSERT_TRUE(receiver.ready());
  own_clipboard("left alone");
  const std::string text = "Grüße aus Köln — café, 日本語 ok";
  start_core("toggle", true, {{"hello world", text}});
  dictate();
  EXPECT_EQ(completed_text(), text);
  EXPECT_EQ(receiver.wait_for_text(text, 8s), text);
  EXPECT_EQ(milestones(app->events().names()), kDictationOrder);
  EXPECT_EQ(clipboard_text(), "left alone");
}

TEST_F(DictationCore, WithAutoPasteOffTheTextGoesToTheClipboardOnly) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core("toggle", false, {{"hello world", "kept for later"}});
  dictate();
  EXPECT_EQ(completed_text(), "kept for later");
  EXPECT_EQ(clipboard_text(), "kept for later");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(receiver.text(), "");
  EXPECT_EQ(milestones(app->events().names()), kDictationOrder);
}

TEST_F(DictationCore, ATargetClosedDuringTheRecordingLeavesTheTextOnTheClipboard) {
  auto receiver = std::make_unique<ReceiverWindow>();
  ASSERT_TRUE(receiver->ready());
  start_core();
  press();
  wait_for("recording-started");
  receiver->kill();
  speak();
  press();
  wait_for("pipeline-timing", kRunLimit);
  EXPECT_EQ(app->events().named("paste-target-gone").size(), 1u);
  EXPECT_EQ(completed_text(), kPhrase);
  EXPECT_EQ(clipboard_text(), kPhrase);
  const std::vector<std::string> order{"recording-started",      "recording-stopped", "transcribing",
                                       "transcription-complete", "paste-target-gone", "pipeline-complete",
                                       "pipeline-timing"};
  EXPECT_EQ(milestones(app->events().names()), order);
}

// A muted microphone still delivers samples, all zero: the engine never runs the model on them.
TEST_F(DictationCore, SilenceEndsWithAnEmptyResultAndNothingDelivered) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  const auto quiet = app->root() / "silence.wav";
  write_silence_wav(quiet, 1.5);
  start_core();
  press();
  wait_for("recording-started");
  play(quiet);
  press();
  wait_for("pipeline-timing", kRunLimit);
  const auto empty = app->events().named("dictation-empty-result");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].payload.value("kind", ""), "silence");
  EXPECT_GT(empty[0].payload.value("audio_seconds", 0.0), 1.0);
  EXPECT_EQ(completed_text(), "");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(receiver.text(), "");
}

TEST_F(DictationCore, APressWhileTranscribingIsIgnored) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core("toggle", true, {}, /*hold_jobs=*/true);
  press();
  wait_for("recording-started");
  speak();
  press();
  wait_for("transcribing");
  press();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(app->state().get_recording_status(), state::RecordingStatus::Transcribing);
  held->release();
  wait_for("pipeline-timing", kRunLimit);
  EXPECT_EQ(receiver.wait_for_text(kPhrase, 5s), kPhrase);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(app->events().named("recording-started").size(), 1u) << "the third press started nothing";
  EXPECT_EQ(held->calls(), 1);
  EXPECT_EQ(app->state().get_recording_status(), state::RecordingStatus::Idle);
}

// The target belongs to root and the dictation runs as another user, so the paste must not reach
// it. The test runs twice over: as root it opens the receiver and starts itself again as "nobody",
// whose run dictates with the real hotkey, capture and engine and checks the block and the clipboard.
constexpr const char* kOtherUserSideVar = "SAYLOOM_E2E_OTHER_USER_SIDE";

TEST_F(DictationCore, ATargetOfAnotherUserKeepsTheTextOnTheClipboardWhenWeAreNotElevated) {
  if (std::getenv(kOtherUserSideVar)) {
    ASSERT_NE(::geteuid(), 0u);
    start_core();
    dictate();
    const auto blocked = app->events().named("paste-elevation-blocked");
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0].payload, (nlohmann::json{{"target_title", "Admin console"}}));
    EXPECT_EQ(clipboard_text(), kPhrase);
    const std::vector<std::string> order{"recording-started",      "recording-stopped",       "transcribing",
                                         "transcription-complete", "paste-elevation-blocked", "pipeline-complete",
                                         "pipeline-timing"};
    EXPECT_EQ(milestones(app->events().names()), order);
    return;
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the target and the dictation as two different users";
  const char* pulse_socket = std::getenv("SAYLOOM_PULSE_SOCKET");
  ASSERT_NE(pulse_socket, nullptr) << "run under scripts/lib/with-services.sh";
  ReceiverWindow receiver("TextReceiver", "Admin console");
  ASSERT_TRUE(receiver.ready());
  // The other user may not reach the build folder: it runs copies of this program and the model.
  const auto home = app->root() / "other-user-home";
  std::filesystem::create_directories(home);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(app->root().c_str(), 0711), 0);
  const auto self = app->root() / "e2e_tests", model = app->root() / "fixed-model.bin";
  std::filesystem::copy_file("/proc/self/exe", self);
  std::filesystem::copy_file(SAYLOOM_FIXED_MODEL, model);
  ASSERT_EQ(::chmod(self.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(model.c_str(), 0644), 0);
  const auto log = home / "run.log";
  const std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const int rc = sh("setpriv --reuid=65534 --regid=65534 --clear-groups env -u DBUS_SESSION_BUS_ADDRESS "
                    "-u XDG_RUNTIME_DIR -u PULSE_RUNTIME_PATH HOME='" + home.string() + "' PULSE_SERVER='unix:" +
                    pulse_socket + "' " + kFixedModelVar + "='" + model.string() + "' " + kOtherUserSideVar + "=1 '" +
                    self.string() + "' --gtest_filter=DictationCore." +
                    test_name + " >'" + log.string() + "' 2>&1");
  std::ifstream in(log);
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(receiver.text(), "");
}

// A processing mode through OpenAI, played by a server on 127.0.0.1: the rewritten text is what lands.
TEST_F(DictationCore, AProcessingModeDeliversTheRewrittenText) {
  testing_support::LocalServer openai;
  serve_openai_rewrite(openai);
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core();
  app->state().settings.with([](settings::AppSettings& s) {
    s.active_provider = "openai";
    s.active_processing_mode = "clean-up";
  });
  dictate();
  ::unsetenv(providers::kOpenAiBaseVar);
  keyring::set_store(nullptr);
  EXPECT_EQ(receiver.wait_for_text("Greetings, world.", 5s), "Greetings, world.");
  ASSERT_EQ(openai.requests().size(), 1u);
  EXPECT_NE(openai.requests()[0].body.find(kPhrase), std::string::npos);
  const auto done = app->events().named("pipeline-complete");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].payload.value("text", ""), kPhrase);
  EXPECT_EQ(done[0].payload.value("processed_text", ""), "Greetings, world.");
  const std::vector<std::string> order{"recording-started",   "recording-stopped",   "transcribing",
                                       "transcription-complete", "processing-started", "processing-complete",
                                       "pipeline-complete",   "pipeline-timing"};
  std::vector<std::string> seen;
  for (const auto& n : app->events().names())
    if (std::find(order.begin(), order.end(), n) != order.end()) seen.push_back(n);
  EXPECT_EQ(seen, order);
}

// Live typing: the running hypothesis is typed while the speech plays; after the stop the receiver
// holds exactly the final text (the replacements apply only to it).
TEST_F(DictationCore, LiveTypingTypesWhileSpeakingAndEndsWithExactlyTheFinalText) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core("toggle", true, {{"world", "receiver window"}});
  enable_live_typing();
  press();
  wait_for("recording-started");
  speak_with_live_text(receiver, kPhrase);
  stop_and_wait();
  EXPECT_EQ(completed_text(), "Hello receiver window");
  EXPECT_EQ(receiver.wait_for_text("Hello receiver window", 5s), "Hello receiver window");
  const auto last = app->events().named("live-partial").back().payload;
  EXPECT_EQ(last, (nlohmann::json{{"committed", ""}, {"tail", ""}}));
  EXPECT_EQ(app->state().live_session_stop.get(), nullptr);
  // The next dictation gets a session of its own.
  press();
  wait_for("recording-started", 10s, 2);
  speak();
  stop_and_wait(2);
  EXPECT_EQ(receiver.wait_for_text("Hello receiver windowHello receiver window", 5s),
            "Hello receiver windowHello receiver window");
  EXPECT_EQ(app->events().named("live-partial").back().payload, (nlohmann::json{{"committed", ""}, {"tail", ""}}));
}

// A mode hotkey's processing with live typing: the live text is corrected into the rewrite.
TEST_F(DictationCore, LiveTypingEndsWithTheProcessedText) {
  testing_support::LocalServer openai;
  serve_openai_rewrite(openai);
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  seeded_mode_hotkeys = {{"clean-up", "Ctrl+Shift+F10"}};
  start_core();
  app->state().settings.with([](settings::AppSettings& s) { s.active_provider = "openai"; });
  enable_live_typing();
  ASSERT_EQ(sh("xdotool key --clearmodifiers ctrl+shift+F10"), 0);
  wait_for("recording-started");
  speak_with_live_text(receiver, kPhrase);
  stop_and_wait();
  ::unsetenv(providers::kOpenAiBaseVar);
  keyring::set_store(nullptr);
  EXPECT_EQ(receiver.wait_for_text("Greetings, world.", 5s), "Greetings, world.");
  ASSERT_EQ(openai.requests().size(), 1u);
}

// The receiver loses the focus before the stop: nothing is typed elsewhere, the final text waits on
// the clipboard and the delivery is not reported as completed.
TEST_F(DictationCore, LiveTypingWithoutTheFocusAtTheStopLeavesTheFinalTextOnTheClipboard) {
  testing_support::LocalServer backend;
  backend.server().Post("/api/telemetry", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  backend.start();
  ::setenv(cloud::kBackendUrlVar, backend.base_url().c_str(), 1);
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core("toggle", true, {{"world", "receiver window"}});
  enable_live_typing();
  press();
  wait_for("recording-started");
  speak_with_live_text(receiver, kPhrase);
  ReceiverWindow other("OtherWindow", "Other");
  ASSERT_TRUE(other.ready());
  stop_and_wait();
  EXPECT_EQ(clipboard_text(), "Hello receiver window");
  EXPECT_EQ(receiver.text(), kPhrase);
  EXPECT_EQ(other.text(), "");
  // The run's telemetry: a "paste" event that is not a completion, and no completed paste.
  const auto event = [&](const std::string& step, const std::string& status) -> std::optional<nlohmann::json> {
    for (const auto& r : backend.requests()) {
      auto j = nlohmann::json::parse(r.body, nullptr, false);
      if (j.is_object() && j.value("step", "") == step && j.value("status", "") == status) return j;
    }
    return std::nullopt;
  };
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!(event("paste", "not_focused") && event("pipeline", "completed")) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  ::unsetenv(cloud::kBackendUrlVar);
  EXPECT_TRUE(event("paste", "not_focused"));
  const auto done = event("pipeline", "completed");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->value("details", "").find("paste=completed"), std::string::npos) << done->dump();
}

// The onboarding microphone test through the command table, on the real capture and engine: a
// silent microphone and one that hears speech.
TEST_F(DictationCore, TheMicrophoneTestReportsWhatTheMicrophoneHeard) {
  start_core();
  const auto quiet = app->root() / "silence.wav";
  write_silence_wav(quiet, 1.0);
  struct Case {
    std::filesystem::path file;
    std::string text;
    bool loud;
    double min_seconds;
  };
  const std::vector<Case> cases{{quiet, "", false, 0.9}, {wav, kPhrase, true, 1.5}};
  std::size_t n = 0;
  for (const auto& c : cases) {
    ++n;
    ASSERT_TRUE(testing_support::call_command(*app, "start_recording"));
    wait_for("recording-started", 10s, n);
    play(c.file);
    const auto r = testing_support::call_command(*app, "run_test_transcription", nlohmann::json::object(), 120s);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->value("text", "<none>"), c.text) << c.file;
    EXPECT_TRUE(r->value("audio_captured", false)) << c.file;
    EXPECT_EQ(r->value("rms", -1.0) >= 0.005, c.loud) << r->dump();
    EXPECT_GT(r->value("audio_seconds", 0.0), c.min_seconds) << r->dump();
    EXPECT_LT(r->value("audio_seconds", 0.0), c.min_seconds + 5.0) << r->dump();
    EXPECT_EQ(app->events().named("transcription-complete").back().payload, "");
  }
  EXPECT_EQ(app->events().named("transcribing").size(), 2u);
  // A fresh engine served the test; the cache was neither used nor filled.
  EXPECT_EQ(app->state().whisper_engine.get(), nullptr);
  EXPECT_EQ(app->state().get_recording_status(), state::RecordingStatus::Idle);
}

}  // namespace
