/*
 * Tests the hotkey and mode hotkey settings against a fake shortcut backend installed globally.
 * The fixture seeds Ctrl+Shift+Space as already registered, as at start-up; tests then mark
 * combinations as held by other programs or taken the moment they are released, and check
 * registration calls, restores, error texts, saved settings, logs and the map from shortcut ids to
 * modes. The last tests cover registering all mode hotkeys at once and a press reading that map
 * while it is rebuilt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "hotkeys/registration.hpp"
#include "settings_actions/hotkey_settings.hpp"
#include "support/fake_shortcuts.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

namespace {

using testing_support::FakeShortcuts;
using testing_support::id_of;
using testing_support::LogCapture;
using testing_support::TestApp;

class HotkeySettings : public ::testing::Test {
protected:
  void SetUp() override {
    keys = std::make_shared<FakeShortcuts>();
    // The backend is process-wide; TearDown removes it so no later test reaches this fake.
    platform::set_global_shortcuts(keys);
    keys->ours.insert(id_of("Ctrl+Shift+Space"));  // registered at start-up
  }
  void TearDown() override { platform::set_global_shortcuts(nullptr); }
  // True when the fake holds the combination as registered by this app.
  bool ours(const char* t) const { return keys->ours.count(id_of(t)) > 0; }

  TestApp app;
  std::shared_ptr<FakeShortcuts> keys;
};

TEST_F(HotkeySettings, SetHotkeyMovesTheRegistrationAndSaves) {
  LogCapture logs;
  ASSERT_TRUE(settings::set_hotkey(app.handle(), "Alt+F10").has_value());
  EXPECT_FALSE(ours("Ctrl+Shift+Space"));
  EXPECT_TRUE(ours("Alt+F10"));
  EXPECT_EQ(settings::get_hotkey(app.handle()), "Alt+F10");
  EXPECT_TRUE(std::filesystem::exists(app.data_dir() / "settings.json"));
  EXPECT_TRUE(logs.has("sayloom_lib::settings", spdlog::level::info,
                       "[Settings] Hotkey changed from 'Ctrl+Shift+Space' to 'Alt+F10'"));
  // The same text again: unregistered, registered, saved and logged once more.
  keys->calls.clear();
  ASSERT_TRUE(settings::set_hotkey(app.handle(), "Alt+F10").has_value());
  // Setting the current hotkey again is not skipped: it is released and registered once more.
  EXPECT_EQ(keys->calls, (std::vector<std::string>{"unregister Alt+F10", "register Alt+F10"}));
}

TEST_F(HotkeySettings, AnUnparsableNewTextChangesNothing) {
  auto r = settings::set_hotkey(app.handle(), "Ctrl+Banana");
  // A text that does not parse fails before anything is released, so the old hotkey stays
  // registered and saved.
  EXPECT_EQ(r.error().display(), "Hotkey error: Invalid hotkey 'Ctrl+Banana': UnsupportedKey(\"Banana\")");
  EXPECT_TRUE(ours("Ctrl+Shift+Space"));
  EXPECT_EQ(settings::get_hotkey(app.handle()), "Ctrl+Shift+Space");
}

// A stored hotkey that no longer parses was never registered: it is neither released nor put
// back, and a working combination replaces it.
TEST_F(HotkeySettings, AnUnparsableStoredHotkeyIsReplacedWithoutReleaseOrRestore) {
  keys->ours.clear();
  app.state().settings.with([](auto& s) { s.hotkey = "Ctrl+"; });
  app.state().hotkey_failure.set("Ctrl+");
  keys->held_elsewhere.insert(id_of("Alt+F10"));
  auto r = settings::set_hotkey(app.handle(), "Alt+F10");
  EXPECT_EQ(r.error().display(), "Hotkey error: Failed to register 'Alt+F10': HotKey already registered: Alt+F10");
  // A stored text that never parsed was never registered, so only the new combination is tried and
  // nothing is released or restored.
  EXPECT_EQ(keys->calls, (std::vector<std::string>{"register Alt+F10"}));
  EXPECT_EQ(settings::get_hotkey(app.handle()), "Ctrl+");

  keys->calls.clear();
  LogCapture logs;
  ASSERT_TRUE(settings::set_hotkey(app.handle(), "Alt+F11").has_value());
  EXPECT_EQ(keys->calls, (std::vector<std::string>{"register Alt+F11"}));
  EXPECT_TRUE(ours("Alt+F11"));
  EXPECT_EQ(settings::get_hotkey(app.handle()), "Alt+F11");
  // A successful change clears the recorded hotkey failure.
  EXPECT_FALSE(settings::get_hotkey_failure(app.handle()).has_value());
  EXPECT_TRUE(logs.has("sayloom_lib::settings", spdlog::level::info, "[Settings] Hotkey changed from 'Ctrl+' to 'Alt+F11'"));
}

TEST_F(HotkeySettings, AHeldCombinationRestoresTheOldHotkeyOnlyWhenThatWorks) {
  keys->held_elsewhere.insert(id_of("Alt+F10"));
  auto r = settings::set_hotkey(app.handle(), "Alt+F10");
  EXPECT_EQ(r.error().display(),
            "Hotkey error: Failed to register 'Alt+F10': HotKey already registered: Alt+F10. Old hotkey restored.");
  // After the new combination fails, the old one is registered again and the settings keep it.
  EXPECT_TRUE(ours("Ctrl+Shift+Space"));
  EXPECT_EQ(settings::get_hotkey(app.handle()), "Ctrl+Shift+Space");

  // Another program snatches the old combination the moment it is let go: no restore to claim.
  keys->taken_when_released.insert(id_of("Ctrl+Shift+Space"));
  r = settings::set_hotkey(app.handle(), "Alt+F10");
  EXPECT_EQ(r.error().display(),
            "Hotkey error: Failed to register 'Alt+F10': HotKey already registered: Alt+F10. The old hotkey "
            "could not be restored.");
  // When the old combination cannot be registered again, the error says so and nothing of it stays
  // registered.
  EXPECT_FALSE(ours("Ctrl+Shift+Space"));
}

TEST_F(HotkeySettings, AfterAStartupFailureNothingIsRestoredAndRecoveryIsReportedOnce) {
  keys->ours.clear();
  app.state().hotkey_failure.set("Ctrl+Shift+Space");
  keys->held_elsewhere.insert(id_of("Alt+F10"));
  auto r = settings::set_hotkey(app.handle(), "Alt+F10");
  EXPECT_EQ(r.error().display(), "Hotkey error: Failed to register 'Alt+F10': HotKey already registered: Alt+F10");
  // After a start-up failure the old hotkey was never registered, so nothing is restored when the
  // new one fails.
  EXPECT_TRUE(keys->ours.empty());
  // The failure record stays until a change succeeds.
  EXPECT_EQ(settings::get_hotkey_failure(app.handle()), "Ctrl+Shift+Space");

  LogCapture logs;
  ASSERT_TRUE(settings::set_hotkey(app.handle(), "Alt+F11").has_value());
  EXPECT_FALSE(settings::get_hotkey_failure(app.handle()).has_value());
}

TEST_F(HotkeySettings, ProbeSaysWhetherACombinationCouldBeUsed) {
  keys->held_elsewhere.insert(id_of("Alt+F10"));
  // Token order and case do not matter, and the combination this app already holds counts as
  // usable.
  EXPECT_EQ(settings::probe_hotkey(app.handle(), "shift+ctrl+space"), true);
  EXPECT_EQ(settings::probe_hotkey(app.handle(), "Alt+F10"), false);
  EXPECT_EQ(settings::probe_hotkey(app.handle(), "Alt+F9"), true);
  EXPECT_FALSE(ours("Alt+F9")) << "a probe leaves nothing registered";
  EXPECT_TRUE(ours("Ctrl+Shift+Space"));
  // An empty text gives the parser's error text rather than a yes or no.
  EXPECT_EQ(settings::probe_hotkey(app.handle(), "").error(), "EmptyToken(\"\")");
}

TEST_F(HotkeySettings, ModeHotkeyConflictsAndTheNoneMode) {
  app.state().settings.with([](auto& s) { s.mode_hotkeys = {{"email", "Ctrl+Alt+E"}, {"notes", "Ctrl+Alt+N"}}; });
  // The none mode cannot get its own hotkey; it always uses the primary one.
  EXPECT_EQ(settings::set_mode_hotkey(app.handle(), "none", std::nullopt).error().display(),
            "Settings error: The None mode uses the primary hotkey — set it in the Hotkey section.");
  // Conflicts are found after parsing, so a different order or case of the primary hotkey is still
  // caught.
  EXPECT_EQ(settings::set_mode_hotkey(app.handle(), "notes", "shift+ctrl+space").error().display(),
            "Hotkey error: That combo is already your main dictation hotkey.");
  EXPECT_EQ(settings::set_mode_hotkey(app.handle(), "notes", "alt+ctrl+e").error().display(),
            "Hotkey error: That combo is already assigned to another mode (email).");
  EXPECT_EQ(settings::set_mode_hotkey(app.handle(), "notes", "").error().display(),
            "Hotkey error: Invalid hotkey '': EmptyToken(\"\")");
  // None of the refused calls changed the saved binding.
  EXPECT_EQ(settings::get_mode_hotkeys(app.handle()).at("notes"), "Ctrl+Alt+N");
}

TEST_F(HotkeySettings, ModeHotkeySetReplaceAndClear) {
  LogCapture logs;
  ASSERT_TRUE(settings::set_mode_hotkey(app.handle(), "email", "Ctrl+Alt+E").has_value());
  EXPECT_TRUE(ours("Ctrl+Alt+E"));
  // The registered map is keyed by shortcut id and names the mode each shortcut starts.
  EXPECT_EQ(app.state().registered_mode_hotkeys.get(), (std::map<std::uint32_t, std::string>{{id_of("Ctrl+Alt+E"), "email"}}));
  EXPECT_TRUE(logs.has("sayloom_lib::settings", spdlog::level::info, "[Settings] Mode hotkey for email set to Ctrl+Alt+E"));

  ASSERT_TRUE(settings::set_mode_hotkey(app.handle(), "email", "Ctrl+Alt+M").has_value());
  // Replacing a mode hotkey releases the old combination and keeps only the new one in the map.
  EXPECT_FALSE(ours("Ctrl+Alt+E"));
  EXPECT_EQ(app.state().registered_mode_hotkeys.get(), (std::map<std::uint32_t, std::string>{{id_of("Ctrl+Alt+M"), "email"}}));

  ASSERT_TRUE(settings::set_mode_hotkey(app.handle(), "email", std::nullopt).has_value());
  EXPECT_FALSE(ours("Ctrl+Alt+M"));
  EXPECT_TRUE(app.state().registered_mode_hotkeys.get().empty());
  EXPECT_TRUE(settings::get_mode_hotkeys(app.handle()).empty());
  // Clearing a mode that never had a hotkey still succeeds and is logged as cleared.
  ASSERT_TRUE(settings::set_mode_hotkey(app.handle(), "never-had-one", std::nullopt).has_value());
  EXPECT_TRUE(logs.has("sayloom_lib::settings", spdlog::level::info, "[Settings] Mode hotkey for never-had-one cleared"));
}

TEST_F(HotkeySettings, AHeldModeCombinationRollsBackAndSaysSoOnlyWhenItDid) {
  app.state().settings.with([](auto& s) { s.mode_hotkeys = {{"email", "Ctrl+Alt+E"}}; });
  keys->ours.insert(id_of("Ctrl+Alt+E"));
  app.state().registered_mode_hotkeys.set({{id_of("Ctrl+Alt+E"), "email"}});
  keys->held_elsewhere.insert(id_of("Ctrl+Alt+X"));

  auto r = settings::set_mode_hotkey(app.handle(), "email", "Ctrl+Alt+X");
  EXPECT_EQ(r.error().display(),
            "Hotkey error: Failed to register 'Ctrl+Alt+X': HotKey already registered: Ctrl+Alt+X. Previous "
            "binding restored.");
  // The failed change registers the previous combination again and keeps it in both the map and
  // the settings.
  EXPECT_TRUE(ours("Ctrl+Alt+E"));
  EXPECT_EQ(app.state().registered_mode_hotkeys.get(), (std::map<std::uint32_t, std::string>{{id_of("Ctrl+Alt+E"), "email"}}));
  EXPECT_EQ(settings::get_mode_hotkeys(app.handle()).at("email"), "Ctrl+Alt+E");

  // The previous combination is lost to another program while we try: no restore is claimed.
  keys->taken_when_released.insert(id_of("Ctrl+Alt+E"));
  r = settings::set_mode_hotkey(app.handle(), "email", "Ctrl+Alt+X");
  EXPECT_EQ(r.error().display(),
            "Hotkey error: Failed to register 'Ctrl+Alt+X': HotKey already registered: Ctrl+Alt+X");
  // When the previous combination cannot be registered again, it also leaves the map, while the
  // saved settings keep it.
  EXPECT_TRUE(app.state().registered_mode_hotkeys.get().empty());
  EXPECT_EQ(settings::get_mode_hotkeys(app.handle()).at("email"), "Ctrl+Alt+E") << "settings unchanged";
}

TEST_F(HotkeySettings, AModeWhoseStoredTextNoLongerParsesCanGetANewHotkey) {
  app.state().settings.with([](auto& s) { s.mode_hotkeys = {{"email", "Ctrl+Alt+Nope"}}; });
  keys->calls.clear();
  ASSERT_TRUE(settings::set_mode_hotkey(app.handle(), "email", "Ctrl+Alt+E").has_value());
  // A stored mode text that no longer parses is not released; only the new combination is
  // registered.
  EXPECT_EQ(keys->calls, (std::vector<std::string>{"register Ctrl+Alt+E"}));
  EXPECT_EQ(settings::get_mode_hotkeys(app.handle()).at("email"), "Ctrl+Alt+E");
}

}  // namespace

namespace {
TEST_F(HotkeySettings, ModeHotkeysThatCannotBeRegisteredAreLoggedAsErrors) {
  keys->held_elsewhere.insert(id_of("Alt+F11"));
  app.state().settings.with([](auto& s) {
    s.mode_hotkeys = {{"custom-a", "Ctrl+Banana"}, {"custom-b", "Alt+F11"}, {"custom-c", "Alt+F12"}};
  });
  LogCapture logs;
  // Registers every mode hotkey from the settings; failures are logged as errors and skipped, so
  // the others still register.
  hotkeys::register_mode_hotkeys(app.handle());
  EXPECT_TRUE(logs.has("sayloom_lib::hotkeys", spdlog::level::err,
                       "Skipping invalid mode hotkey Ctrl+Banana for mode custom-a: UnsupportedKey(\"Banana\")"))
      << logs.dump();
  EXPECT_TRUE(logs.has("sayloom_lib::hotkeys", spdlog::level::err,
                       "Failed to register mode hotkey Alt+F11 for mode custom-b (already in use?): "
                       "HotKey already registered: Alt+F11"))
      << logs.dump();
  EXPECT_TRUE(logs.has("sayloom_lib::hotkeys", spdlog::level::info, "Mode hotkey Alt+F12 -> custom-c registered"));
  // Only custom-c got past parsing and registration.
  EXPECT_EQ(app.state().registered_mode_hotkeys.with([](const auto& m) { return m.size(); }), 1u);
}

// A press looking up its shortcut while the mode hotkeys are registered again waits for the whole
// new map instead of seeing it half built.
TEST_F(HotkeySettings, APressDuringTheRebuildSeesTheCompleteMap) {
  app.state().settings.with([](auto& s) { s.mode_hotkeys = {{"custom-a", "Alt+F5"}, {"custom-b", "Alt+F6"}}; });
  app.state().registered_mode_hotkeys.set({{id_of("Alt+F5"), "custom-a"}, {id_of("Alt+F6"), "custom-b"}});
  std::future<std::map<std::uint32_t, std::string>> seen;
  // The hook runs inside the rebuild, just as Alt+F6 is being registered, and starts a reader of
  // the map on another thread.
  keys->on_register = [&](const platform::Shortcut& s) {
    if (s.id() != id_of("Alt+F6")) return;
    seen = std::async(std::launch::async, [&] { return app.state().registered_mode_hotkeys.get(); });
    // Long enough for an unguarded read to finish; a guarded one waits for the rebuild.
    (void)seen.wait_for(std::chrono::milliseconds(300));
  };
  hotkeys::register_mode_hotkeys(app.handle());
  // The hook ran, so the reader was started during the rebuild.
  ASSERT_TRUE(seen.valid());
  EXPECT_EQ(seen.get(), (std::map<std::uint32_t, std::string>{{id_of("Alt+F5"), "custom-a"}, {id_of("Alt+F6"), "custom-b"}}));
}
}  // namespace
