// The built main page in the real WebKitGTK shell with the real bridge and command table: the
// record view's button starts a dictation, the speech played into the PulseAudio test source is
// transcribed by the real Whisper engine on the generated "fixed" model, and the result card
// shows the text. Screenshots of the window are kept as test artefacts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "audio/capture.hpp"
#include "hotkeys/pipeline_services.hpp"
#include "platform/audio_input.hpp"
#include "platform/desktop_windows.hpp"
#include "settings/app_settings.hpp"
#include "shell_harness.hpp"

using nlohmann::json;
using testing_support::kPastOnboarding;
using testing_support::ShellHarness;
namespace fs = std::filesystem;

namespace {

int sh(const std::string& command) { return std::system(command.c_str()); }

// Drives the record view as a person does and reports what it showed.
constexpr const char* kDictateFromTheRecordView = R"JS(
(async () => {
  const S = window.__SAYLOOM__;
  const q = (s) => document.querySelector(s);
  const text = (s) => (q(s) ? q(s).textContent : '');
  const headline = () => text('[data-testid=record-headline]');
  const seen = new Set();
  const sampler = setInterval(() => seen.add(headline()), 20);
  const until = async (what, ok, ms = 60000) => {
    const start = Date.now();
    while (!ok()) {
      if (Date.now() - start > ms) {
        const screen = q('[data-testid^=screen-]');
        throw new Error('waited for ' + what + ' on ' + (screen ? screen.dataset.testid : 'no screen') + ', headline "' + headline() + '"');
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  try {
    const button = () => q('[data-testid=record-button]');
    await until('the ready record view', () => headline() === 'Ready when you are' && button() && !button().disabled);
    button().click();
    await until('the recording', () => headline() === 'Listening');
    // A moment for the listening face to reach the screen before the window is captured.
    await new Promise((r) => setTimeout(r, 600));
    await S.invoke('test_report', { phase: 'recording' });
    button().click();
    await until('the result card', () => text('[data-testid=result-text]') !== '');
    await until('the ready state', () => headline() === 'Ready when you are');
    await new Promise((r) => setTimeout(r, 500));
    clearInterval(sampler);
    await S.invoke('test_report', {
      phase: 'done',
      text: text('[data-testid=result-text]'),
      title: text('[data-testid=result-card] h3'),
      figures: text('[data-testid=result-figures]'),
      headlines: [...seen],
    });
  } catch (e) {
    await S.invoke('test_report', { phase: 'failed', error: String(e) });
  }
})();
)JS";

}  // namespace

TEST(ShellRecordView, DictatesFromTheButtonAndShowsTheResult) {
  SAYLOOM_REQUIRE_DISPLAY();
  SAYLOOM_REQUIRE_SERVICE(sh("pactl info >/dev/null 2>&1") == 0, "PulseAudio");
  platform::set_audio_host(nullptr);
  audio::capture::set_desktop_windows(platform::x11_desktop_windows());
  hotkeys::set_pipeline_services(hotkeys::default_pipeline_services());

  ShellHarness h;
  const fs::path speech = h.app.root() / "speech.wav";
  ASSERT_EQ(sh("espeak-ng -w '" + speech.string() + "' 'Please write this sentence down.'"), 0);
  auto seeded = settings::AppSettings::make_default();
  seeded.recording_mode = "toggle";
  seeded.auto_paste = false;
  seeded.use_gpu = false;
  seeded.language = "en";
  ASSERT_NO_FATAL_FAILURE(h.load_fixed_tiny_model(seeded));
  // A linked installation: the page goes past the account linking screen.
  h.app.state().user_token.set("shell-test-account-token");

  int restores = 0;
  h.extra = [&](shell::CommandCall& call) {
    if (call.window_label == "main" && call.name == "get_user_token_status") {
      ++restores;
      h.evaluate(restores == 1 ? kPastOnboarding : kDictateFromTheRecordView);
    }
    return false;
  };
  h.expected_reports = 2;
  h.on_report = [&](const testing_support::Report& r) {
    const std::string phase = r.body.value("phase", "");
    if (phase == "recording") {
      ShellHarness::save_window_shot(h.shell().window("main"), "record-shell-recording");
      // The page waits for this report's answer while the speech plays.
      ASSERT_EQ(sh("paplay --device=mic '" + speech.string() + "'"), 0);
    } else if (phase == "done") {
      ShellHarness::save_window_shot(h.shell().window("main"), "record-shell-done");
    } else {
      h.shell().exit(1);
    }
  };
  h.run(config::generate_context(), std::chrono::seconds(90));
  ASSERT_FALSE(h.timed_out) << json(h.reports.size()).dump();
  ASSERT_FALSE(h.reports.empty());
  const json& last = h.reports.back().body;
  ASSERT_EQ(last.value("phase", ""), "done") << last.dump();
  EXPECT_EQ(last.value("text", ""), "Hello world") << last.dump();
  EXPECT_EQ(last.value("title", ""), "Last Transcription");
  EXPECT_NE(last.value("figures", "").find("2 words"), std::string::npos) << last.dump();
  const auto headlines = last.value("headlines", json::array());
  EXPECT_NE(std::find(headlines.begin(), headlines.end(), "Transcribing"), headlines.end()) << headlines.dump();
  // The run ends soon after the page has shown its result (the completion's last events).
  for (int i = 0; i < 1000 && h.app.state().pipeline_in_flight.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(h.app.state().pipeline_in_flight.load());
}
