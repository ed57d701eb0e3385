/*
 * Tests the settings actions for custom processing modes and the dictionary against a TestApp. It
 * covers slugs derived from mode names, and adding, updating and deleting modes with their text
 * limits and unique ids. It also covers the hotkey cleanup a deletion performs and the vocabulary
 * and replacement limits. Limits count characters rather than bytes, a refused call leaves the
 * stored lists as they were, and an accepted vocabulary change drops the cached Whisper engine and
 * raises engine_generation.
 */
#include <gtest/gtest.h>

#include "settings_actions/dictionary_settings.hpp"
#include "settings_actions/mode_settings.hpp"
#include "support/fake_shortcuts.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

namespace {

using testing_support::FakeShortcuts;
using testing_support::id_of;
using testing_support::LogCapture;
using testing_support::TestApp;

// Builds n copies of s; used with multi-byte letters to tell character limits from byte limits.
std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ModeSlug, DerivedFromTheName) {
  // Runs of characters that are neither letters nor numbers collapse to one hyphen and are trimmed
  // from both ends. Letters in any script are kept and lowercased, and a name of only punctuation
  // gives an empty slug.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Email to Boss!", "email-to-boss"}, {"Q&A", "q-a"},       {"Café -- Notes", "café-notes"},
      {"???", ""},                         {"ΟΔΟΣ", "οδος"},      {"Заметки 2", "заметки-2"},
      {"  Standup  ", "standup"},          {"½ done", "½-done"}, {"東京 meeting", "東京-meeting"},
  };
  for (const auto& [name, slug] : cases)
    EXPECT_EQ(settings::mode_slug(settings::trim_unicode(name)), slug) << name;
}

TEST(CustomModes, AddTrimsAndMakesIdsUnique) {
  TestApp app;
  LogCapture logs;
  // A non-breaking space counts as whitespace when trimming, and blank lines around the prompt are
  // removed.
  auto a = settings::add_custom_mode(app.handle(), "\u00a0 Standup  ", "\n\n  Summarise the standup.\n\n");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(*a, (settings::CustomMode{"custom-standup", "Standup", "Summarise the standup."}));
  EXPECT_TRUE(logs.has("sayloom_lib::settings", spdlog::level::info, "[Settings] Added custom mode: Standup (custom-standup)"));
  // Ids are custom- plus the slug. A clash appends -2, -3 and so on, and the freed custom-standup
  // is reused after its deletion, so the first free id is taken.
  EXPECT_EQ(settings::add_custom_mode(app.handle(), "Standup", "p")->id, "custom-standup-2");
  EXPECT_EQ(settings::add_custom_mode(app.handle(), "standup", "p")->id, "custom-standup-3");
  ASSERT_TRUE(settings::delete_custom_mode(app.handle(), "custom-standup").has_value());
  EXPECT_EQ(settings::add_custom_mode(app.handle(), "Standup", "p")->id, "custom-standup");
  // An empty slug still gets the prefix, and the suffix rule applies to it too.
  EXPECT_EQ(settings::add_custom_mode(app.handle(), "???", "p")->id, "custom-");
  EXPECT_EQ(settings::add_custom_mode(app.handle(), "!!!", "p")->id, "custom--2");
  EXPECT_EQ(settings::get_custom_modes(app.handle()).size(), 5u);
}

TEST(CustomModes, PromptAndNameChecks) {
  TestApp app;
  const auto add = [&](const std::string& n, const std::string& p) { return settings::add_custom_mode(app.handle(), n, p); };
  EXPECT_TRUE(add("A", std::string(2000, 'x')).has_value());
  EXPECT_EQ(add("B", std::string(2001, 'x')).error().display(), "Settings error: System prompt must be 2000 characters or fewer");
  // 1500 é are 3000 bytes in UTF-8 but 1500 characters, so they pass the 2000 limit.
  EXPECT_TRUE(add("C", repeat("é", 1500)).has_value()) << "characters, not bytes";
  EXPECT_EQ(add(" \t", "p").error().display(), "Settings error: Mode name cannot be empty");
  EXPECT_EQ(add("D", "\n ").error().display(), "Settings error: System prompt cannot be empty");
  // Only A and C were stored; each refused add left the list unchanged.
  EXPECT_EQ(settings::get_custom_modes(app.handle()).size(), 2u);
}

TEST(CustomModes, AtMostOneHundredButUpdatesStillWork) {
  TestApp app;
  app.state().settings.with([](auto& s) {
    // Filled directly through settings so the cap is reached without 100 add calls.
    for (int i = 0; i < 100; ++i) s.custom_modes.push_back({"custom-m" + std::to_string(i), "m", "p"});
  });
  EXPECT_EQ(settings::add_custom_mode(app.handle(), "New", "p").error().display(),
            "Settings error: Too many custom modes (max 100)");
  // Updating is not limited by the count, and it trims the name as add does.
  ASSERT_TRUE(settings::update_custom_mode(app.handle(), "custom-m5", " Renamed ", "new prompt").has_value());
  const auto m = settings::get_custom_modes(app.handle())[5];
  EXPECT_EQ(m, (settings::CustomMode{"custom-m5", "Renamed", "new prompt"})) << "the id never changes";
}

TEST(CustomModes, UpdateChecksTheTextsBeforeLookingForTheMode) {
  TestApp app;
  EXPECT_EQ(settings::update_custom_mode(app.handle(), "custom-none", "", "p").error().display(),
            "Settings error: Mode name cannot be empty");
  // The lookup error appears only once both texts are valid.
  EXPECT_EQ(settings::update_custom_mode(app.handle(), "custom-none", "n", "p").error().display(),
            "Settings error: Custom mode not found: custom-none");
}

TEST(CustomModes, DeleteResetsTheActiveModeAndReleasesItsHotkey) {
  TestApp app;
  auto keys = std::make_shared<FakeShortcuts>();
  platform::set_global_shortcuts(keys);
  const auto mode = *settings::add_custom_mode(app.handle(), "Notes", "p");
  app.state().settings.with([&](auto& s) {
    s.active_processing_mode = mode.id;
    s.mode_hotkeys[mode.id] = "Ctrl+Alt+N";
    s.mode_hotkeys["clean-up"] = "Ctrl+Alt+C";
  });
  ASSERT_TRUE(keys->register_shortcut(*platform::parse_hotkey("Ctrl+Alt+N")).has_value());
  // The state maps each registered shortcut id to its mode id; deletion must drop the deleted
  // mode's entry and keep clean-up's.
  app.state().registered_mode_hotkeys.set({{id_of("Ctrl+Alt+N"), mode.id}, {id_of("Ctrl+Alt+C"), "clean-up"}});

  ASSERT_TRUE(settings::delete_custom_mode(app.handle(), mode.id).has_value());
  const auto s = app.state().settings_copy();
  EXPECT_EQ(s.active_processing_mode, "none");
  EXPECT_EQ(s.mode_hotkeys, (std::map<std::string, std::string>{{"clean-up", "Ctrl+Alt+C"}}));
  EXPECT_FALSE(keys->is_registered(*platform::parse_hotkey("Ctrl+Alt+N")));
  EXPECT_EQ(app.state().registered_mode_hotkeys.get(),
            (std::map<std::uint32_t, std::string>{{id_of("Ctrl+Alt+C"), "clean-up"}}));
  // clean-up has a hotkey entry but is not in the custom list, so deleting it finds nothing.
  EXPECT_EQ(settings::delete_custom_mode(app.handle(), "clean-up").error().display(),
            "Settings error: Custom mode not found: clean-up");
  // Clears the backend set above so later tests do not reach keys.
  platform::set_global_shortcuts(nullptr);
}

TEST(Dictionary, VocabularyLimitsAndEngineCache) {
  TestApp app;
  int engine_stand_in = 0;
  const auto fake_engine = std::shared_ptr<whisper::engine::WhisperEngine>(
      reinterpret_cast<whisper::engine::WhisperEngine*>(&engine_stand_in), [](auto*) {});
  app.state().whisper_engine.set(fake_engine);
  app.state().settings.with([](auto& s) { s.vocabulary = {"keep"}; });

  EXPECT_EQ(settings::set_dictionary_vocabulary(app.handle(), std::vector<std::string>(101, "a")).error().display(),
            "Settings error: Too many vocabulary terms (max 100)");
  EXPECT_EQ(settings::set_dictionary_vocabulary(app.handle(), {"ok", std::string(101, 'x')}).error().display(),
            "Settings error: Vocabulary terms must be 100 characters or fewer");
  EXPECT_EQ(app.state().whisper_engine.get(), fake_engine) << "a refusal keeps the engine";
  EXPECT_EQ(app.state().engine_generation.load(), 0u);
  EXPECT_EQ(settings::get_dictionary_vocabulary(app.handle()), std::vector<std::string>{"keep"});

  // 100 terms of 100 ü each, 200 bytes apiece, are accepted because both limits count terms and
  // characters. Acceptance drops the cached engine and raises engine_generation from 0 to 1.
  ASSERT_TRUE(settings::set_dictionary_vocabulary(app.handle(), std::vector<std::string>(100, repeat("ü", 100))).has_value());
  EXPECT_EQ(app.state().whisper_engine.get(), nullptr);
  EXPECT_EQ(app.state().engine_generation.load(), 1u);

  app.state().whisper_engine.set(fake_engine);
  // Even an empty list counts as a change and drops the engine again.
  ASSERT_TRUE(settings::set_dictionary_vocabulary(app.handle(), {}).has_value());
  EXPECT_TRUE(settings::get_dictionary_vocabulary(app.handle()).empty());
  EXPECT_EQ(app.state().whisper_engine.get(), nullptr);
}

TEST(Dictionary, ReplacementLimits) {
  TestApp app;
  using R = settings::DictionaryReplacement;
  EXPECT_EQ(settings::set_dictionary_replacements(app.handle(), std::vector<R>(101, R{"a", "b"})).error().display(),
            "Settings error: Too many dictionary replacements (max 100)");
  EXPECT_EQ(settings::set_dictionary_replacements(app.handle(), {R{"a", std::string(101, 'b')}}).error().display(),
            "Settings error: Dictionary replacement strings must be 100 characters or fewer");
  // Replacements are not checked for empty strings or duplicates, and the list is kept in the
  // order given.
  const std::vector<R> kept = {R{"", ""}, R{"gpt", "GPT"}, R{"gpt", "GPT"}};
  ASSERT_TRUE(settings::set_dictionary_replacements(app.handle(), kept).has_value());
  EXPECT_EQ(settings::get_dictionary_replacements(app.handle()), kept) << "stored as sent";
}

}  // namespace
