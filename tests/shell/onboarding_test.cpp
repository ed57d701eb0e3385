// A fresh installation walks the onboarding wizard of the built main page in the real WebKitGTK
// shell with the real command table: the speech model comes from a model hub on 127.0.0.1, the
// microphone test records speech played into the PulseAudio test source and transcribes it with
// the real Whisper engine, the new hotkey is registered with the X server, and the telemetry steps
// reach a stand-in backend. At the end the page holds its completion flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/capture.hpp"
#include "cloud/backend_url.hpp"
#include "hotkeys/pipeline_services.hpp"
#include "hotkeys/registration.hpp"
#include "platform/audio_input.hpp"
#include "platform/desktop_windows.hpp"
#include "platform/global_shortcuts.hpp"
#include "settings/app_settings.hpp"
#include "settings_store/settings_store.hpp"
#include "shell_harness.hpp"
#include "support/local_hub.hpp"
#include "support/local_server.hpp"
#include "support/receiver_window.hpp"
#include "whisper/models_catalogue.hpp"
#include "whisper/models_download.hpp"

using nlohmann::json;
using testing_support::LocalHub;
using testing_support::LocalServer;
using testing_support::ReceiverWindow;
using testing_support::ShellHarness;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Returns std::system's raw status, so 0 means the command ran and exited with 0.
int sh(const std::string& command) { return std::system(command.c_str()); }

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Walks every step as a person does, waiting on the page's own elements, and reports what it saw.
constexpr const char* kWalkTheWizard = R"JS(
(async () => {
  const S = window.__SAYLOOM__;
  const q = (s) => document.querySelector(s);
  const text = (s) => (q(s) ? q(s).textContent : '');
  const step = () => (q('[data-testid=screen-onboarding]') || { dataset: {} }).dataset.step;
  const forward = () => q('[data-testid=onboarding-forward]');
  const buttonIn = (root, label) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === label);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (what, ok, ms = 60000) => {
    const start = Date.now();
    while (!ok()) {
      if (Date.now() - start > ms) throw new Error('waited for ' + what + ' on step ' + step() + ': ' + text('[data-testid=onboarding-card]').slice(0, 300));
      await sleep(50);
    }
  };
  const shot = async (name) => {
    // The slide of the step has ended once it stands at full opacity.
    await until('the step in place', () => {
      const el = q('[data-testid=onboarding-step-' + step() + ']');
      return el && getComputedStyle(el).opacity === '1';
    });
    // Its images decoded (the welcome step's logo) and no colour transition under way, then two
    // display frames, so the window shows what the page just drew.
    await until('the images', () => [...document.images].every((i) => i.complete && i.naturalWidth > 0));
    await until('the colours at rest', () => !document.getAnimations().some((a) => a instanceof CSSTransition));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await S.invoke('test_shot', { name });
  };
  const next = async (to) => {
    await until('a usable forward button', () => forward() && !forward().disabled);
    forward().click();
    await until('step ' + to, () => step() === String(to) && q('[data-testid=onboarding-step-' + to + ']'));
  };
  const seen = { language: navigator.language };
  try {
    await until('the welcome step', () => step() === '1');
    await shot('onboarding-shell-welcome');
    // The language step shows only on a system that names a language other than English.
    await until('a usable forward button', () => forward() && !forward().disabled);
    forward().click();
    await until('the next step', () => (step() === '2' && q('[data-testid=onboarding-step-2]')) || (step() === '3' && q('[data-testid=onboarding-step-3]')));
    seen.languageStep = step() === '2';
    if (seen.languageStep) {
      q('[data-testid=language-en]').click();
      await next(3);
    }
    await until('the model ready', () => text('[data-testid=model-status]') === 'Ready!' && !forward().disabled, 120000);
    await until('the engine warm', () => !/Loading/.test(text('[data-testid=model-status]')), 60000);
    await shot('onboarding-shell-model');

    await next(4);
    seen.devices = q('[data-testid=mic-chooser]') ? [...q('[data-testid=mic-chooser]').options].map((o) => o.textContent) : [];
    buttonIn(q('[data-testid=onboarding-step-4]'), 'Start recording').click();
    await until('the recording', () => q('[data-testid=mic-recording-pill]') && q('[data-testid=onboarding-card]').dataset.recording === 'true');
    await shot('onboarding-shell-recording');
    await S.invoke('test_play', {});
    buttonIn(document, 'Stop recording').click();
    await until('the test result', () => q('[data-testid=mic-result]') || q('[data-testid=mic-error]'));
    seen.mic = {
      diagnosis: q('[data-testid=mic-result]') ? q('[data-testid=mic-result]').dataset.diagnosis : null,
      text: text('[data-testid=mic-text]'),
      error: text('[data-testid=mic-error]'),
      forward: forward().textContent,
    };
    await shot('onboarding-shell-mic');
    // The microphone chooser stays readable in either theme the page may start in.
    for (const theme of ['dark', 'light']) {
      document.documentElement.classList.toggle('light', theme === 'light');
      await until('the colours of the theme', () => !document.getAnimations().some((a) => a instanceof CSSTransition));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      if (theme === 'light') await shot('onboarding-shell-mic-light');
      const r = q('[data-testid=mic-chooser]').getBoundingClientRect();
      await S.invoke('test_contrast', { name: 'mic-chooser-' + theme, x: r.left + 8, y: r.top + r.height / 4, w: r.width - 56, h: r.height / 2 });
    }
    document.documentElement.classList.remove('light');

    await next(5);
    buttonIn(q('[data-testid=onboarding-step-5]'), 'Change').click();
    await until('the capture', () => q('[data-testid=hotkey-capture]'));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'D', code: 'KeyD', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }));
    await until('the captured combination', () => text('[data-testid=hotkey-captured]') === 'Ctrl + Shift + D');
    await shot('onboarding-shell-hotkey');
    // Next saves the captured combination first.
    await next(6);

    // Off and on again: the dictation of the next step pastes.
    const row = () => q('[data-testid=auto-paste-row]');
    seen.autoPaste = [row().getAttribute('aria-checked')];
    for (let i = 0; i < 2; i++) {
      const before = row().getAttribute('aria-checked');
      row().click();
      await until('auto-paste flipped', () => row().getAttribute('aria-checked') !== before);
      seen.autoPaste.push(row().getAttribute('aria-checked'));
      seen.autoPasteSaved = (seen.autoPasteSaved || []).concat([await S.invoke('get_auto_paste', {})]);
    }
    await shot('onboarding-shell-how-it-works');
    await next(7);
    seen.tryIt = text('[data-testid=try-it-lines]');
    await shot('onboarding-shell-try-it');
    // What the step asks of the user: a dictation into another window with the new hotkey.
    seen.dictation = await S.invoke('test_dictate', {});
    seen.tryItButton = forward().textContent;
    await next(8);
    await until('the engine ready', () => text('[data-testid=summary-status]') === 'Ready to go!');
    seen.summary = ['model', 'hotkey', 'recording', 'auto-paste'].map((r) => text('[data-testid=summary-' + r + ']'));
    await shot('onboarding-shell-summary');
    seen.finishButton = forward().textContent;
    forward().click();
    await until('the wizard to end', () => !q('[data-testid=screen-onboarding]'));
    seen.flag = localStorage.getItem('sayloom-onboarding-complete');
    await S.invoke('test_report', seen);
  } catch (e) {
    seen.error = String(e);
    await S.invoke('test_report', seen);
  }
})();
)JS";

// The stand-in backend: records every telemetry event.
struct Backend {
  // A local HTTP server that answers every telemetry POST with 201 and keeps the requests it saw.
  LocalServer srv;
  // Starts the server and then points the backend URL variable at it, so the application's
  // telemetry goes there. The destructor removes the variable.
  Backend() {
    srv.server().Post("/api/telemetry", [](const httplib::Request&, httplib::Response& res) { res.status = 201; });
    srv.start();
    ::setenv(cloud::kBackendUrlVar, srv.base_url().c_str(), 1);
  }
  ~Backend() { ::unsetenv(cloud::kBackendUrlVar); }

  // Turns the recorded telemetry into sorted strings of the form "step details", or just "step"
  // when details is not a string. For example, step onboarding_completed with details finished
  // becomes "onboarding_completed finished". Sorting lets the caller compare against a list whose
  // order does not matter.
  std::vector<std::string> onboarding_steps() const {
    std::vector<std::string> steps;
    for (const auto& r : srv.requests()) {
      if (r.path != "/api/telemetry") continue;
      // Parses without throwing. An invalid body gives a discarded value, which is not an object
      // and is skipped.
      const auto body = json::parse(r.body, nullptr, false);
      if (!body.is_object()) continue;
      const std::string step = body.value("step", "");
      // rfind from position 0 acts as a prefix test, so only steps whose name begins with
      // onboarding_ are kept.
      if (step.rfind("onboarding_", 0) != 0) continue;
      const auto& details = body["details"];
      steps.push_back(details.is_string() ? step + " " + details.get<std::string>() : step);
    }
    std::sort(steps.begin(), steps.end());
    return steps;
  }
};

}  // namespace

TEST(ShellOnboarding, AFreshInstallationWalksTheWizardToTheEnd) {
  SAYLOOM_REQUIRE_DISPLAY();
  // Skips the test when pactl cannot reach a PulseAudio server.
  SAYLOOM_REQUIRE_SERVICE(sh("pactl info >/dev/null 2>&1") == 0, "PulseAudio");
  // With no fake host, capture uses the system's devices, where the speech is played into the
  // device named mic.
  platform::set_audio_host(nullptr);
  audio::capture::set_desktop_windows(platform::x11_desktop_windows());
  // The real pipeline services are set, so dictation runs transcription and pasting for real.
  hotkeys::set_pipeline_services(hotkeys::default_pipeline_services());

  Backend backend;
  LocalHub hub;
  const std::string model_file(whisper::models::file_name(WhisperModelType::BaseEn));
  // The model file given by the build is served by the local hub under the repository and file
  // name that the downloader asks for.
  const std::string model_bytes = read_all(SAYLOOM_FIXED_MODEL);
  ASSERT_FALSE(model_bytes.empty());
  hub.put(whisper::models::kWhisperRepo, model_file, model_bytes);

  ShellHarness h;
  const fs::path speech = h.app.root() / "speech.wav";
  // espeak-ng writes the spoken sentence to a WAV file. The file is played into the mic device
  // twice: once for the microphone test and once for the dictation.
  ASSERT_EQ(sh("espeak-ng -w '" + speech.string() + "' 'This is a quick test of voice typing.'"), 0);
  // A fresh installation; only the GPU is off, as the test machine has none worth the wait.
  auto seeded = settings::AppSettings::make_default();
  seeded.use_gpu = false;
  // Loaded as the application's settings. The settings file path is taken next so its contents can
  // be checked at the end.
  auto loaded = h.app.load_seeded_settings(seeded);
  ASSERT_TRUE(loaded) << loaded.error().display();
  auto path = settings::settings_path();
  ASSERT_TRUE(path);
  // No model is active before the wizard, so the model step has to download one.
  ASSERT_FALSE(h.app.state().model_path.get().has_value());
  // A linked installation: the account token is held, the onboarding flag is not.
  h.app.state().user_token.set("shell-test-account-token");

  std::vector<std::string> shots;
  json contrast = json::object();
  // Makes the walk start only once. The first get_user_token_status from the main page starts the
  // script, and later calls go to the real table.
  bool driving = false;
  h.extra = [&](shell::CommandCall& call) {
    // Calls from any other window are left to the real handlers.
    if (call.window_label != "main") return false;
    if (h.answer_contrast(call, contrast)) return true;
    // After starting the walk, this branch still ends in return false, so the real handler answers
    // the page's call.
    if (call.name == "get_user_token_status" && !driving) {
      driving = true;
      h.evaluate(kWalkTheWizard);
    } else if (call.name == "test_shot") {
      const std::string name = call.args.value("name", "");
      ShellHarness::save_window_shot(h.shell().window("main"), name);
      shots.push_back(name);
      call.reply(json(nullptr));
      return true;
    } else if (call.name == "test_dictate") {
      // Another application's text field, the hotkey pressed, speech, the hotkey again.
      ReceiverWindow receiver;
      // receiver records whether the other application's window came up. If it did not, the reply
      // carries only that.
      json out = {{"receiver", receiver.ready()}};
      if (receiver.ready()) {
        const auto status = [&] { return h.app.state().get_recording_status(); };
        sh("xdotool key --clearmodifiers ctrl+shift+d");
        // Records whether the hotkey put the application into recording within 10 seconds.
        out["recording"] = ShellHarness::pump_until([&] { return status() == state::RecordingStatus::Recording; }, 10s);
        sh("paplay --device=mic '" + speech.string() + "'");
        sh("xdotool key --clearmodifiers ctrl+shift+d");
        // Waits up to 60 seconds for the transcribed text to appear in the receiver.
        ShellHarness::pump_until([&] { return receiver.text() == "Hello world"; }, 60s);
        // The run goes on for a moment after the status is idle again (the completion's events);
        // it ends before the test takes the services away.
        ShellHarness::pump_until([&] { return !h.app.state().pipeline_in_flight.load(); }, 10s);
        out["typed"] = receiver.text();
      }
      call.reply(out);
      return true;
    } else if (call.name == "test_play") {
      // The page waits for this answer while the speech plays into the microphone.
      const int played = sh("paplay --device=mic '" + speech.string() + "'");
      call.reply(json(played));
      return true;
    }
    return false;
  };
  // The hotkeys as the application's set-up routine installs them, on the real X server.
  auto shortcuts = platform::make_system_global_shortcuts();
  platform::set_global_shortcuts(shortcuts);
  bool hotkeys_set_up = false;
  // Stores whether registration succeeded. It is checked after the loop has ended.
  h.on_setup = [&](const shell::AppHandle& app) { hotkeys_set_up = hotkeys::setup_global_hotkeys(app).has_value(); };
  // The script sends exactly one report, whether it finished or failed.
  h.expected_reports = 1;
  // The time limit spans the whole walk, including the model download and two transcriptions.
  h.run(config::generate_context(), std::chrono::seconds(240));
  platform::set_global_shortcuts(nullptr);
  ASSERT_TRUE(hotkeys_set_up);
  ASSERT_FALSE(h.timed_out) << "shots: " << json(shots).dump();
  ASSERT_EQ(h.reports.size(), 1u);
  const json& seen = h.reports[0].body;
  ASSERT_FALSE(seen.contains("error")) << seen.dump();

  EXPECT_EQ(seen.value("flag", ""), "true") << seen.dump();
  // The microphone test heard the speech and the engine turned it into words.
  EXPECT_FALSE(seen["devices"].empty()) << seen.dump();
  // got_text is the diagnosis the microphone step gives when the recording was turned into words.
  EXPECT_EQ(seen["mic"].value("diagnosis", ""), "got_text") << seen.dump();
  EXPECT_EQ(seen["mic"].value("text", ""), "Hello world") << seen.dump();
  EXPECT_EQ(seen["mic"].value("forward", ""), "Next");
  EXPECT_EQ(seen.value("tryItButton", ""), "I tried it");
  EXPECT_NE(seen.value("tryIt", "").find("Press Ctrl + Shift + D and say something."), std::string::npos) << seen.dump();
  EXPECT_EQ(seen.value("finishButton", ""), "Start Using Sayloom");
  EXPECT_EQ(seen["autoPaste"], json::array({"true", "false", "true"})) << seen.dump();
  // The saved value after each click: first off, then on again, so auto-paste ends switched on.
  EXPECT_EQ(seen["autoPasteSaved"], json::array({false, true})) << seen.dump();
  // The try-it step's dictation with the hotkey chosen two steps before.
  EXPECT_EQ(seen["dictation"], (json{{"receiver", true}, {"recording", true}, {"typed", "Hello world"}})) << seen.dump();
  // textContent joins each row's label and value with no space between them, hence "ModelBase
  // English".
  EXPECT_EQ(seen["summary"], json::array({"ModelBase English", "HotkeyCtrl + Shift + D", "RecordingToggle", "Auto-pasteOn"}))
      << seen.dump();
  // Nine shots: welcome, model, recording, mic, mic in the light theme, hotkey, how it works, try
  // it and summary.
  EXPECT_EQ(shots.size(), 9u) << json(shots).dump();
  // One contrast reading per theme for the microphone chooser. Each must reach a ratio of at least
  // 4.5.
  ASSERT_EQ(contrast.size(), 2u) << contrast.dump();
  for (const auto& [name, c] : contrast.items())
    EXPECT_GE(c["ratio"].get<double>(), 4.5) << name << ": " << c.dump();

  // The model came from the hub once, checked, and is the active one.
  EXPECT_EQ(hub.file_requests(whisper::models::kWhisperRepo, model_file), 1u);
  auto models = whisper::models::models_dir();
  ASSERT_TRUE(models);
  EXPECT_EQ(read_all(*models / model_file), model_bytes);
  EXPECT_FALSE(fs::exists(*models / (model_file + ".tmp")));
  const auto s = h.app.state().settings_copy();
  EXPECT_EQ(s.selected_model, WhisperModelType::BaseEn);
  // The hotkey is stored as "Ctrl+Shift+D" without spaces, unlike the "Ctrl + Shift + D" the page
  // shows.
  EXPECT_EQ(s.hotkey, "Ctrl+Shift+D");
  EXPECT_TRUE(s.auto_paste);
  EXPECT_TRUE(h.app.state().model_path.get().has_value());
  // What the wizard changed is in the settings file.
  const auto saved = read_all(*path);
  EXPECT_NE(saved.find("Ctrl+Shift+D"), std::string::npos) << saved;

  // Every step reached the backend once; they travel as separate tasks, so in any order.
  std::vector<std::string> expected = {
      "onboarding_started",
      "onboarding_step_download",
      "onboarding_step_mic_test",
      "onboarding_mic_test_completed got_text",
      "onboarding_step_set_hotkey",
      "onboarding_hotkey_changed Ctrl+Shift+D",
      "onboarding_step_how_it_works",
      "onboarding_step_try_it",
      "onboarding_try_it_confirmed",
      "onboarding_step_summary",
      "onboarding_completed finished",
  };
  // WebKitGTK reports the C locale of the test run as "C", which names no language: English.
  std::string language = seen.value("language", "");
  // Lower-cased so that "C" and "en-US" both count as English. For example, "de-DE" becomes
  // "de-de", is not English, and adds the two language events with locale=de-de.
  std::transform(language.begin(), language.end(), language.begin(), ::tolower);
  const bool english = language == "c" || language.rfind("en", 0) == 0;
  // The default of true makes the check fail on an English system if languageStep is missing from
  // the report.
  EXPECT_EQ(seen.value("languageStep", true), !english) << language;
  if (!english) {
    expected.push_back("onboarding_step_choose_language locale=" + language);
    expected.push_back("onboarding_language_selected en");
  }
  // Sorted like onboarding_steps' result, so the two lists compare equal whatever order the events
  // arrived in.
  std::sort(expected.begin(), expected.end());
  // The events travel as separate tasks, so the loop is pumped for up to 15 seconds until at least
  // as many onboarding events have arrived as are expected.
  const bool all_arrived = ShellHarness::pump_until([&] { return backend.onboarding_steps().size() >= expected.size(); }, 15s);
  EXPECT_TRUE(all_arrived);
  EXPECT_EQ(backend.onboarding_steps(), expected) << "system language " << language;
}
