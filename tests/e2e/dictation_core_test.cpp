// The dictation road end to end, driven as a person drives it: the global hotkey pressed through
// XTEST on the test X server, speech played into the PulseAudio test source, and the text read back
// from a real receiver window (or the clipboard). Everything is the real thing except the engine's
// transcription, which a scripted job stands in for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "audio/capture.hpp"
#include "hotkeys/pipeline_services.hpp"
#include "hotkeys/press_release.hpp"
#include "hotkeys/registration.hpp"
#include "keyring/keyring.hpp"
#include "paste/desktop.hpp"
#include "providers/api_keys.hpp"
#include "providers/endpoints.hpp"
#include "providers/process_text.hpp"
#include "platform/audio_input.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/credential_store.hpp"
#include "support/local_server.hpp"
#include "support/receiver_window.hpp"
#include "support/services.hpp"
#include "support/test_app.hpp"

using namespace std::chrono_literals;
using testing_support::ReceiverWindow;
using testing_support::TestApp;

namespace {

constexpr const char* kHotkey = "Ctrl+Shift+F9";
constexpr const char* kXdoHotkey = "ctrl+shift+F9";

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

// Answers every Whisper job with a scripted text, or with nothing when the audio is silent, as an
// engine does. A held job waits until released, so a test can act while the run is transcribing.
class ScriptedJobs : public hotkeys::TranscriptionJobs {
public:
  explicit ScriptedJobs(std::string text) : text_(std::move(text)) { release_ = gate_.get_future().share(); }
  void hold() { held_ = true; }
  void release() { gate_.set_value(); }
  int calls() const { return calls_.load(); }

  std::future<hotkeys::WhisperOutcome> whisper(hotkeys::WhisperJob job) override {
    ++calls_;
    return std::async(std::launch::async, [this, audio = std::move(job.audio)] {
      if (held_) release_.wait();
      double s = 0;
      for (float v : audio) s += double(v) * v;
      const bool silent = audio.empty() || std::sqrt(s / double(audio.size())) < 0.005;
      hotkeys::RawTranscript t{silent ? std::string() : text_, double(audio.size()) / 16000.0, std::nullopt};
      return hotkeys::WhisperOutcome(hotkeys::JobSuccess<hotkeys::WhisperEnginePtr>{t, nullptr});
    });
  }
  std::future<hotkeys::WhisperOutcome> cpu_fallback(std::string, std::vector<float> audio, std::vector<std::string>,
                                                    std::string) override {
    return whisper(hotkeys::WhisperJob{"", false, std::move(audio), {}, "en", nullptr, {}});
  }
  std::future<hotkeys::ParakeetOutcome> parakeet(hotkeys::ParakeetJob) override {
    std::promise<hotkeys::ParakeetOutcome> p;
    p.set_value(AppError::parakeet("not scripted"));
    return p.get_future();
  }

private:
  std::string text_;
  std::atomic<bool> held_{false};
  std::atomic<int> calls_{0};
  std::promise<void> gate_;
  std::shared_future<void> release_;
};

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
    model = app->root() / "ggml-tiny.en.bin";
    std::ofstream(model) << "scripted";
  }

  void TearDown() override {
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

  // The core: real services but the scripted jobs, seeded settings, the real X11 hotkey.
  void start_core(const std::string& raw_text, const std::string& recording_mode = "toggle", bool auto_paste = true,
                  std::vector<settings::DictionaryReplacement> rules = {}) {
    jobs = std::make_shared<ScriptedJobs>(raw_text);
    auto services = hotkeys::default_pipeline_services();
    services.jobs = jobs;
    hotkeys::set_pipeline_services(std::move(services));
    app->state().model_path.set(model.string());
    app->state().settings.with([&](settings::AppSettings& s) {
      s.hotkey = kHotkey;
      s.mode_hotkeys = {};
      s.recording_mode = recording_mode;
      s.auto_paste = auto_paste;
      s.replacements = std::move(rules);
      s.use_gpu = false;
    });
    ASSERT_TRUE(hotkeys::setup_global_hotkeys(app->handle()).has_value());
    ASSERT_TRUE(app->events().named("hotkey-registration-failed").empty());
    core_started = true;
  }

  void press() { ASSERT_EQ(sh(std::string("xdotool key --clearmodifiers ") + kXdoHotkey), 0); }
  void speak() { ASSERT_EQ(sh("paplay --device=mic '" + wav.string() + "'"), 0); }
  void wait_for(const std::string& event, std::chrono::milliseconds t = 10s, std::size_t count = 1) {
    ASSERT_TRUE(app->events().wait_for(event, t, count)) << "no " << event;
  }
  // One toggle dictation: press, speak, press, and the run's end.
  void dictate() {
    press();
    wait_for("recording-started");
    speak();
    press();
    wait_for("pipeline-timing", 20s);
  }
  std::string completed_text() {
    auto done = app->events().named("transcription-complete");
    return done.empty() ? std::string("<none>") : done.back().payload.value("text", "<no text>");
  }

  std::unique_ptr<TestApp> app;
  std::shared_ptr<ScriptedJobs> jobs;
  std::filesystem::path wav, model;
  bool core_started = false;
};

TEST_F(DictationCore, ToggleDictationTypesTheReplacedTextIntoTheFocusedWindow) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  own_clipboard("copied before");
  start_core("please write this into the sayloom window", "toggle", true, {{"sayloom window", "Receiver"}});
  dictate();
  EXPECT_EQ(completed_text(), "please write this into the Receiver");
  EXPECT_EQ(receiver.wait_for_text("please write this into the Receiver", 5s), "please write this into the Receiver");
  EXPECT_EQ(milestones(app->events().names()), kDictationOrder);
  EXPECT_EQ(jobs->calls(), 1);
  EXPECT_EQ(app->state().get_recording_status(), state::RecordingStatus::Idle);
  // The paste borrowed the clipboard and gave back what it held before.
  EXPECT_EQ(clipboard_text(), "copied before");
}

TEST_F(DictationCore, PushToTalkRecordsWhileTheHotkeyIsHeld) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core("held down and spoken", "push_to_talk");
  ASSERT_EQ(sh(std::string("xdotool keydown --clearmodifiers ") + kXdoHotkey), 0);
  wait_for("recording-started");
  speak();
  EXPECT_TRUE(app->events().named("transcribing").empty()) << "still recording while held";
  ASSERT_EQ(sh("xdotool keyup F9 && xdotool keyup ctrl+shift"), 0);
  wait_for("pipeline-timing", 20s);
  EXPECT_EQ(receiver.wait_for_text("held down and spoken", 5s), "held down and spoken");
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
  start_core(text);
  dictate();
  EXPECT_EQ(completed_text(), text);
  EXPECT_EQ(receiver.wait_for_text(text, 8s), text);
  EXPECT_EQ(milestones(app->events().names()), kDictationOrder);
  EXPECT_EQ(clipboard_text(), "left alone");
}

TEST_F(DictationCore, WithAutoPasteOffTheTextGoesToTheClipboardOnly) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core("kept for later", "toggle", false);
  dictate();
  EXPECT_EQ(clipboard_text(), "kept for later");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(receiver.text(), "");
  EXPECT_EQ(milestones(app->events().names()), kDictationOrder);
}

TEST_F(DictationCore, ATargetClosedDuringTheRecordingLeavesTheTextOnTheClipboard) {
  auto receiver = std::make_unique<ReceiverWindow>();
  ASSERT_TRUE(receiver->ready());
  start_core("nowhere to go");
  press();
  wait_for("recording-started");
  receiver->kill();
  speak();
  press();
  wait_for("pipeline-timing", 20s);
  EXPECT_EQ(app->events().named("paste-target-gone").size(), 1u);
  EXPECT_EQ(clipboard_text(), "nowhere to go");
  const std::vector<std::string> order{"recording-started",      "recording-stopped", "transcribing",
                                       "transcription-complete", "paste-target-gone", "pipeline-complete",
                                       "pipeline-timing"};
  EXPECT_EQ(milestones(app->events().names()), order);
}

TEST_F(DictationCore, SilenceEndsWithAnEmptyResultAndNothingDelivered) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core("never said");
  press();
  wait_for("recording-started");
  std::this_thread::sleep_for(1500ms);
  press();
  wait_for("pipeline-timing", 20s);
  const auto empty = app->events().named("dictation-empty-result");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].payload.value("kind", ""), "silence");
  EXPECT_EQ(completed_text(), "");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(receiver.text(), "");
}

TEST_F(DictationCore, APressWhileTranscribingIsIgnored) {
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  start_core("only once");
  jobs->hold();
  press();
  wait_for("recording-started");
  speak();
  press();
  wait_for("transcribing");
  press();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(app->state().get_recording_status(), state::RecordingStatus::Transcribing);
  jobs->release();
  wait_for("pipeline-timing", 20s);
  EXPECT_EQ(receiver.wait_for_text("only once", 5s), "only once");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(app->events().named("recording-started").size(), 1u) << "the third press started nothing";
  EXPECT_EQ(jobs->calls(), 1);
  EXPECT_EQ(app->state().get_recording_status(), state::RecordingStatus::Idle);
}

// We run as root here, so we count as elevated and nothing is ever blocked. Our own rights are the
// one stand-in: the target's come from the real receiver process (root-owned, so elevated).
TEST_F(DictationCore, AnElevatedTargetWhileWeAreNotElevatedKeepsTheTextOnTheClipboard) {
  ReceiverWindow receiver("TextReceiver", "Admin console");
  ASSERT_TRUE(receiver.ready());
  auto desktop = real_desktop();
  desktop.self_elevation = [] { return platform::Elevation::NotElevated; };
  paste::set_desktop(desktop);
  start_core("not for that window");
  dictate();
  const auto blocked = app->events().named("paste-elevation-blocked");
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked[0].payload, (nlohmann::json{{"target_title", "Admin console"}}));
  EXPECT_EQ(clipboard_text(), "not for that window");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(receiver.text(), "");
}

// A processing mode through OpenAI, played by a server on 127.0.0.1: the rewritten text is what lands.
// The default services do not route post-processing to the providers yet, so this run routes it
// to the real providers::process_text itself.
TEST_F(DictationCore, AProcessingModeDeliversTheRewrittenText) {
  testing_support::LocalServer openai;
  openai.server().Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Hello, world."}}],)"
                    R"("model":"gpt-4o-mini","usage":{"prompt_tokens":9,"completion_tokens":4,"total_tokens":13}})",
                    "application/json");
  });
  openai.start();
  ::setenv(providers::kOpenAiBaseVar, openai.base_url().c_str(), 1);
  keyring::set_store(std::make_shared<platform::MemoryCredentialStore>());
  ReceiverWindow receiver;
  ASSERT_TRUE(receiver.ready());
  ASSERT_TRUE(providers::set_provider_api_key(app->handle(), "openai", "sk-test"));
  start_core("um hello world");
  app->state().settings.with([](settings::AppSettings& s) {
    s.active_provider = "openai";
    s.active_processing_mode = "clean-up";
  });
  auto services = hotkeys::pipeline_services();
  services.process_text = [](const shell::AppHandle& a, const std::string& provider, const std::string& mode,
                             const std::string& text,
                             const std::optional<std::string>& language) -> Result<hotkeys::ProcessedText> {
    auto r = providers::process_text(a, provider, mode, text, language);
    if (!r) return fail(r.error());
    return hotkeys::ProcessedText{r->processed_text, r->mode, r->provider, r->model, r->input_tokens,
                                  r->output_tokens, r->total_tokens,
                                  nlohmann::json::parse(providers::written_form(*r).dump())};
  };
  hotkeys::set_pipeline_services(services);
  dictate();
  ::unsetenv(providers::kOpenAiBaseVar);
  keyring::set_store(nullptr);
  EXPECT_EQ(receiver.wait_for_text("Hello, world.", 5s), "Hello, world.");
  ASSERT_EQ(openai.requests().size(), 1u);
  EXPECT_NE(openai.requests()[0].body.find("um hello world"), std::string::npos);
  const auto done = app->events().named("pipeline-complete");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].payload.value("text", ""), "um hello world");
  EXPECT_EQ(done[0].payload.value("processed_text", ""), "Hello, world.");
  const std::vector<std::string> order{"recording-started",   "recording-stopped",   "transcribing",
                                       "transcription-complete", "processing-started", "processing-complete",
                                       "pipeline-complete",   "pipeline-timing"};
  std::vector<std::string> seen;
  for (const auto& n : app->events().names())
    if (std::find(order.begin(), order.end(), n) != order.end()) seen.push_back(n);
  EXPECT_EQ(seen, order);
}

}  // namespace
