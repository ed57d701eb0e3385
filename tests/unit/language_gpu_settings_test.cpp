/*
 * Tests the language and GPU settings actions against a test app whose engine hooks are replaced.
 * It covers the recent-language list update and set_language with its switch from an English-only
 * Whisper model to a multilingual fallback. It also covers the two GPU toggles, each of which
 * drops only its own engine from the cache, bumps the engine generation and, for Parakeet, may
 * preload. Engines swaps the global hooks in its constructor and restores the saved ones in its
 * destructor, so it must outlive every call made while it is active. fake_whisper and
 * fake_parakeet give non-null pointers so the tests can tell whether a cache was cleared.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "settings_actions/engine_hooks.hpp"
#include "settings_actions/gpu_settings.hpp"
#include "settings_actions/language_settings.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

namespace {

using testing_support::LogCapture;
using testing_support::TestApp;
using V = std::vector<std::string>;

// Records the engine calls; the selection stands in for the model management.
struct Engines {
  // Returned by the fallback hook whatever model it is asked about; nullopt means no multilingual
  // model is available.
  std::optional<WhisperModelType> fallback;
  // When set, the model switch hook fails with a model download error and the selected model stays
  // as it was.
  bool set_fails = false;
  bool parakeet_downloaded = false;
  // Every model the switch hook was asked to select, in call order.
  std::vector<WhisperModelType> selected;
  int preloads = 0;
  // Copied before the constructor overwrites the hooks, so the destructor can put them back.
  settings::EngineHooks saved = settings::engine_hooks();

  Engines() {
    auto& h = settings::engine_hooks();
    h.find_multilingual_fallback = [this](WhisperModelType) { return fallback; };
    // Besides recording the call, this writes the new model into the app settings, so the test can
    // read selected_model afterwards.
    h.set_whisper_model = [this](const shell::AppHandle& app, WhisperModelType m) -> Result<void> {
      if (set_fails) return fail(AppError::model_download("Model not downloaded"));
      selected.push_back(m);
      app.state().settings.with([m](auto& s) { s.selected_model = m; });
      return {};
    };
    h.parakeet_is_downloaded = [this] { return parakeet_downloaded; };
    // Counts preload requests instead of loading anything.
    h.parakeet_preload = [this](const shell::AppHandle&) { ++preloads; };
  }
  ~Engines() { settings::engine_hooks() = saved; }
};

// Points at a static int and has a no-op deleter, so the cache holds a non-null value that is
// never freed and that these tests never dereference.
std::shared_ptr<whisper::engine::WhisperEngine> fake_whisper() {
  static int stand_in;
  return {reinterpret_cast<whisper::engine::WhisperEngine*>(&stand_in), [](auto*) {}};
}
std::shared_ptr<parakeet::engine::ParakeetEngine> fake_parakeet() {
  static int stand_in;
  return {reinterpret_cast<parakeet::engine::ParakeetEngine*>(&stand_in), [](auto*) {}};
}

// The new language goes to the front and an existing equal entry is moved rather than repeated.
// The list is cut to five, so pushing pt onto five entries drops the last one. Matching is
// case-sensitive, so EN and en are both kept.
TEST(RecentLanguages, NewestFirstNoRepeatsAtMostFive) {
  EXPECT_EQ(settings::push_recent_language({"en", "de", "fr", "es", "it"}, "pt"), (V{"pt", "en", "de", "fr", "es"}));
  EXPECT_EQ(settings::push_recent_language({"pt", "en", "de", "fr", "es"}, "fr"), (V{"fr", "pt", "en", "de", "es"}));
  EXPECT_EQ(settings::push_recent_language({"en", "de"}, "en"), (V{"en", "de"}));
  EXPECT_EQ(settings::push_recent_language({"en"}, "EN"), (V{"EN", "en"}));
}

TEST(SetLanguage, SwitchesAnEnglishOnlyModelWhenAMultilingualOneIsThere) {
  struct Case {
    const char* language;
    WhisperModelType model;
    std::optional<WhisperModelType> fallback;
    bool set_fails;
    WhisperModelType model_after;
    const char* log;  // null: no auto-switch line
  };
  // The switch happens only when the model is English-only, a fallback exists and the language is
  // not exactly en; EN in upper case still counts as non-English. A failing switch logs a warning
  // and keeps the old model, yet set_language itself still succeeds.
  const std::vector<Case> cases = {
      {"de", WhisperModelType::TinyEn, WhisperModelType::Tiny, false, WhisperModelType::Tiny,
       "[Settings] Auto-switched model TinyEn → Tiny for language de"},
      {"auto", WhisperModelType::SmallEn, WhisperModelType::Small, false, WhisperModelType::Small,
       "[Settings] Auto-switched model SmallEn → Small for language auto"},
      {"EN", WhisperModelType::TinyEn, WhisperModelType::Base, false, WhisperModelType::Base,
       "[Settings] Auto-switched model TinyEn → Base for language EN"},
      {"de", WhisperModelType::BaseEn, std::nullopt, false, WhisperModelType::BaseEn, nullptr},
      {"en", WhisperModelType::TinyEn, WhisperModelType::Tiny, false, WhisperModelType::TinyEn, nullptr},
      {"fr", WhisperModelType::Medium, WhisperModelType::Tiny, false, WhisperModelType::Medium, nullptr},
      {"fr", WhisperModelType::MediumEn, WhisperModelType::Medium, true, WhisperModelType::MediumEn,
       "[Settings] Auto-switch from MediumEn to Medium failed: Model download failed: Model not downloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::string(name_of(c.model)));
    TestApp app;
    Engines engines;
    LogCapture logs;
    engines.fallback = c.fallback;
    engines.set_fails = c.set_fails;
    // The starting model is written straight into the settings, bypassing the hooks.
    app.state().settings.with([&](auto& s) { s.selected_model = c.model; });
    ASSERT_TRUE(settings::set_language(app.handle(), c.language).has_value());
    EXPECT_EQ(settings::get_language(app.handle()), c.language);
    EXPECT_EQ(settings::get_recent_languages(app.handle()).front(), c.language);
    EXPECT_EQ(app.state().settings_copy().selected_model, c.model_after);
    // Every language change saves the settings file to disk.
    EXPECT_TRUE(std::filesystem::exists(app.data_dir() / "settings.json"));
    EXPECT_TRUE(logs.has("sayloom_lib::settings", spdlog::level::info, std::string("[Settings] Language set to: ") + c.language));
    // A warn-level line is expected only for the failing switch; in the other cases no line may
    // mention Auto-switch at all.
    if (c.log) EXPECT_TRUE(logs.has("sayloom_lib::settings", c.set_fails ? spdlog::level::warn : spdlog::level::info, c.log)) << logs.dump();
    else EXPECT_FALSE((logs.dump().find("Auto-switch") != std::string::npos)) << logs.dump();
  }
}

// The Whisper engine is dropped and the generation bumped even when the value set may match the
// current one, while the Parakeet engine is left in place.
TEST(SetUseGpu, DropsTheWhisperCacheEvenWhenUnchanged) {
  TestApp app;
  LogCapture logs;
  app.state().whisper_engine.set(fake_whisper());
  app.state().parakeet_engine.set(fake_parakeet());
  ASSERT_TRUE(settings::set_use_gpu(app.handle(), true).has_value());
  EXPECT_TRUE(settings::get_use_gpu(app.handle()));
  EXPECT_EQ(app.state().whisper_engine.get(), nullptr);
  EXPECT_NE(app.state().parakeet_engine.get(), nullptr);
  // A fresh TestApp's generation is expected to be zero, so one bump gives 1.
  EXPECT_EQ(app.state().engine_generation.load(), 1u);
  EXPECT_TRUE(logs.has("sayloom_lib::settings", spdlog::level::info, "[Settings] Whisper GPU acceleration set to: true (whisper cache cleared)"));
}

TEST(SetParakeetUseGpu, PreloadsOnlyForADownloadedParakeetAfterASave) {
  struct Case {
    const char* name;
    AsrEngineKind engine;
    bool downloaded;
    bool save_fails;
    int preloads;
  };
  // A preload needs Parakeet chosen, its model downloaded and the save to succeed. In every case
  // the Parakeet cache is still cleared, the Whisper one kept and the generation bumped.
  for (const Case& c : {Case{"whisper chosen", AsrEngineKind::Whisper, true, false, 0},
                        Case{"parakeet not downloaded", AsrEngineKind::Parakeet, false, false, 0},
                        Case{"parakeet ready", AsrEngineKind::Parakeet, true, false, 1},
                        Case{"save fails", AsrEngineKind::Parakeet, true, true, 0}}) {
    SCOPED_TRACE(c.name);
    TestApp app;
    Engines engines;
    engines.parakeet_downloaded = c.downloaded;
    app.state().settings.with([&](auto& s) { s.asr_engine = c.engine; });
    app.state().whisper_engine.set(fake_whisper());
    app.state().parakeet_engine.set(fake_parakeet());
    // A folder at the settings file path makes the save fail. The in-memory value still changes,
    // as the next get shows.
    if (c.save_fails) std::filesystem::create_directories(app.data_dir() / "settings.json");
    EXPECT_EQ(settings::set_parakeet_use_gpu(app.handle(), true).has_value(), !c.save_fails);
    EXPECT_TRUE(settings::get_parakeet_use_gpu(app.handle()));
    EXPECT_EQ(app.state().parakeet_engine.get(), nullptr);
    EXPECT_NE(app.state().whisper_engine.get(), nullptr);
    EXPECT_EQ(app.state().engine_generation.load(), 1u);
    EXPECT_EQ(engines.preloads, c.preloads);
  }
}

}  // namespace
