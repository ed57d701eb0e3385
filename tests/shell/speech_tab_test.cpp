// The "Speech & Models" settings tab in the real WebKitGTK shell with the real command table: the
// model list comes from the real catalogue and models folder, the language and GPU choices reach
// the settings the backend holds, and the loaded engine's backend shows. Screenshots of the
// window, dark and light, are kept as test artefacts.
#include <gtest/gtest.h>

#include "settings/app_settings.hpp"
#include "shell_harness.hpp"
#include "whisper/models_preload.hpp"

using nlohmann::json;
using testing_support::kPastOnboarding;
using testing_support::ShellHarness;

namespace {

// Opens the tab as a person does, changes the language and the GPU row, and reports what showed.
constexpr const char* kDriveTheSpeechTab = R"JS(
(async () => {
  const S = window.__SAYLOOM__;
  const q = (s) => document.querySelector(s);
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI));
  const until = async (what, ok, ms = 30000) => {
    const start = Date.now();
    while (!ok()) {
      if (Date.now() - start > ms) {
        const screen = q('[data-testid^=screen-]');
        throw new Error('waited for ' + what + ' on ' + (screen ? screen.dataset.testid : 'no screen'));
      }
      await new Promise((r) => setTimeout(r, 25));
    }
  };
  const types = (group) =>
    [...document.querySelectorAll('[data-testid=group-' + group + '] > [data-testid^=model-]')].map((e) => e.dataset.testid.slice(6));
  const typed = (el, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // The view has faded in, the tab underline sits under the speech tab, no colour transition (of a
  // theme switch) is under way, and two frames have been drawn since.
  const settled = async () => {
    await until('the view to settle', () => {
      if (document.getAnimations().some((a) => a instanceof CSSTransition)) return false;
      for (let e = q('[data-testid=view-settings]'); e; e = e.parentElement) {
        const s = getComputedStyle(e);
        if (s.opacity !== '1' || s.transform !== 'none') return false;
      }
      const tab = q('[data-testid=settings-tab-speech]');
      const line = tab && tab.lastElementChild;
      if (!line || line.tagName !== 'SPAN') return false;
      const a = tab.getBoundingClientRect(), b = line.getBoundingClientRect();
      return Math.abs(a.left + a.width / 2 - (b.left + b.width / 2)) < 1;
    });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  };
  try {
    await until('the sidebar', () => q('[data-testid=sidebar-settings]'));
    q('[data-testid=sidebar-settings]').click();
    await until('the settings view', () => q('[data-testid=settings-tab-speech]'));
    q('[data-testid=settings-tab-speech]').click();
    await until('the German model list', () => types('available').length > 0 && types('downloaded').length > 0);
    await until('the backend line', () => q('[data-testid=gpu-backend]'));
    const german = { downloaded: types('downloaded'), available: types('available'), field: q('[data-testid=language-field]').value,
                     banner: !!q('[data-testid=multilingual-banner]'), backend: q('[data-testid=gpu-backend]').textContent,
                     gpu: q('[data-testid=gpu-label]').textContent };
    await settled();
    await S.invoke('test_shot', { name: 'settings-speech-german-shell-dark' });

    const field = q('[data-testid=language-field]');
    field.focus();
    typed(field, 'engl');
    await until('the English entry', () => q('[data-testid=language-option-en]'));
    q('[data-testid=language-option-en]').click();
    await until('the English model list', () => types('available').includes('BaseEn'));
    const english = { downloaded: types('downloaded'), available: types('available'), field: field.value,
                      language: await S.invoke('get_language') };

    const select = q('[data-testid=engine-select]');
    const parakeetOption = select.querySelector('option[value=Parakeet]');
    select.value = 'Parakeet';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    await until('the Parakeet dialog', () => q('[data-testid=parakeet-dialog]'));
    const dialog = q('[data-testid=parakeet-dialog] strong').textContent;
    [...q('[data-testid=parakeet-dialog]').querySelectorAll('button')].find((b) => b.textContent === 'Cancel').click();
    await until('the dialog to close', () => !q('[data-testid=parakeet-dialog]'));
    const parakeet = { option: parakeetOption.textContent, disabled: parakeetOption.disabled, dialog,
                       engine: await S.invoke('get_asr_engine') };

    document.documentElement.classList.add('light');
    await settled();
    await S.invoke('test_shot', { name: 'settings-speech-english-shell-light' });
    document.documentElement.classList.remove('light');

    q('[data-testid=gpu-row]').click();
    await until('the GPU row to flip', () => q('[data-testid=gpu-row]').dataset.on === 'true');
    await until('the backend line to go', () => !q('[data-testid=gpu-backend]'));
    const gpu = { label: q('[data-testid=gpu-label]').textContent, stored: await S.invoke('get_use_gpu') };
    await S.invoke('test_report', { german, english, parakeet, gpu, violations });
  } catch (e) {
    await S.invoke('test_report', { error: String(e) });
  }
})();
)JS";

}  // namespace

TEST(ShellSpeechTab, ListsTheRealCatalogueAndStoresLanguageAndGpuChoices) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  // The multilingual tiny model, loaded on the CPU, for German.
  auto seeded = settings::AppSettings::make_default();
  seeded.use_gpu = false;
  seeded.language = "de";
  ASSERT_NO_FATAL_FAILURE(h.load_fixed_tiny_model(seeded));
  // The engine is in place before the page asks for it: the page's preload then finds it cached,
  // and no loading screen takes the settings view away from under the driver.
  auto engine = whisper::models::preload_blocking(*h.app.state().model_path.get(), false);
  ASSERT_TRUE(engine) << engine.error().display();
  h.app.state().whisper_engine.with([&](std::shared_ptr<whisper::engine::WhisperEngine>& slot) { slot = *engine; });
  h.app.state().user_token.set("shell-test-account-token");

  int restores = 0;
  std::vector<std::string> shots;
  h.extra = [&](shell::CommandCall& call) {
    if (call.window_label != "main") return false;
    if (call.name == "get_hotkey_failure") {
      call.reply(json(nullptr));
      return true;
    }
    if (h.answer_shot(call, shots)) return true;
    if (call.name == "get_user_token_status") {
      // The two page loads restore the session; the settings view's own reads of the token later
      // must not start the driver again.
      ++restores;
      if (restores <= 2) h.evaluate(restores == 1 ? kPastOnboarding : kDriveTheSpeechTab);
    }
    return false;
  };
  h.run(config::generate_context(), std::chrono::seconds(90));
  ASSERT_FALSE(h.timed_out) << "shots: " << json(shots).dump();
  ASSERT_EQ(h.reports.size(), 1u);
  const json& r = h.reports[0].body;
  ASSERT_FALSE(r.contains("error")) << r.dump();

  // German: multilingual models only, the tiny one downloaded and active; no banner for it.
  EXPECT_EQ(r["german"]["downloaded"], json::array({"Tiny"})) << r.dump();
  EXPECT_EQ(r["german"]["available"], json::array({"Base", "Small", "Medium", "LargeV2", "LargeV3", "LargeV3Turbo"}));
  EXPECT_EQ(r["german"]["field"], "German");
  EXPECT_EQ(r["german"]["banner"], false);
  EXPECT_EQ(r["german"]["gpu"], "CPU only");
  EXPECT_TRUE(r["german"]["backend"].get<std::string>().starts_with("Backend: ")) << r.dump();

  // English: the English-only models and the large ones; the active tiny model stays.
  EXPECT_EQ(r["english"]["language"], "en");
  EXPECT_EQ(r["english"]["field"], "English");
  EXPECT_EQ(r["english"]["downloaded"], json::array({"Tiny"}));
  EXPECT_EQ(r["english"]["available"],
            json::array({"TinyEn", "BaseEn", "SmallEn", "MediumEn", "LargeV2", "LargeV3", "LargeV3Turbo"}));
  EXPECT_EQ(h.app.state().settings.with([](const settings::AppSettings& s) { return s.language; }), "en");

  // Parakeet is offered on this platform; without its files the choice asks before downloading.
  EXPECT_EQ(r["parakeet"]["option"], "Parakeet TDT 0.6B v3 (experimental — 25 langs)");
  EXPECT_EQ(r["parakeet"]["disabled"], false);
  EXPECT_EQ(r["parakeet"]["dialog"], "~670 MB");
  EXPECT_EQ(r["parakeet"]["engine"], "Whisper");

  EXPECT_EQ(r["gpu"]["label"], "GPU enabled (Vulkan)");
  EXPECT_EQ(r["gpu"]["stored"], true);
  EXPECT_TRUE(h.app.state().settings.with([](const settings::AppSettings& s) { return s.use_gpu; }));
  EXPECT_EQ(r["violations"], json::array());
  EXPECT_EQ(shots, (std::vector<std::string>{"settings-speech-german-shell-dark", "settings-speech-english-shell-light"}));
}
