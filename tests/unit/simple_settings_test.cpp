/*
 * Tests the simple settings setters and getters against the app state, the settings file on disk,
 * the log and the events sent. Every setter case runs on a fresh test app. It checks one value in
 * memory and in the file, one info log line, and either one event carrying the new value or none.
 * Further tests cover values refused without side effects, a save that fails, and the voice flag
 * that is kept only in memory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "settings_actions/simple_settings.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

namespace {

using testing_support::LogCapture;
using testing_support::TestApp;
namespace fs = std::filesystem;

// The settings file as JSON, read without the settings reader.
nlohmann::json on_disk(TestApp& app) {
  // Read straight from the data folder, so a setter that changed memory but not the file would be
  // caught.
  std::ifstream in(app.data_dir() / "settings.json");
  // Parsed without exceptions; a missing or bad file yields a discarded value instead of throwing.
  return nlohmann::json::parse(in, nullptr, false);
}

// A settings folder whose file cannot be replaced: the save fails.
void break_saving(TestApp& app) { fs::create_directories(app.data_dir() / "settings.json"); }

// Each row holds a setter, a reader of the field it changes, the JSON key in the file, and the
// expected value. That one value is compared in memory, on disk and as the event payload.
struct SetterCase {
  const char* name;
  std::function<Result<void>(const shell::AppHandle&)> set;
  std::function<nlohmann::json(const settings::AppSettings&)> key;
  const char* file_key;
  nlohmann::json expected;
  const char* log_line;
  const char* event;  // null: none
};

TEST(SimpleSettings, EachSetterSavesLogsAndEmits) {
  // The "unchanged" row sets sound cues to false again, and still expects a save, a log line and
  // an event. The provider and processing-mode rows show those names are stored without checking.
  const std::vector<SetterCase> cases = {
      {"auto paste", [](auto& a) { return settings::set_auto_paste(a, false); },
       [](auto& s) { return s.auto_paste; }, "auto_paste", false, "[Settings] Auto-paste set to: false", nullptr},
      {"live typing", [](auto& a) { return settings::set_live_typing(a, true); },
       [](auto& s) { return s.live_typing; }, "live_typing", true, "[Settings] Live typing set to: true", nullptr},
      {"sound cues", [](auto& a) { return settings::set_sound_cues(a, true); },
       [](auto& s) { return s.sound_cues; }, "sound_cues", true, "[Settings] Sound cues set to: true", "sound-cues-changed"},
      {"sound cues unchanged", [](auto& a) { return settings::set_sound_cues(a, false); },
       [](auto& s) { return s.sound_cues; }, "sound_cues", false, "[Settings] Sound cues set to: false", "sound-cues-changed"},
      {"hide pill", [](auto& a) { return settings::set_hide_pill_when_idle(a, true); },
       [](auto& s) { return s.hide_pill_when_idle; }, "hide_pill_when_idle", true, "[Settings] Hide pill when idle set to: true",
       "hide-pill-when-idle-changed"},
      {"pill style", [](auto& a) { return settings::set_pill_idle_style(a, "orb"); },
       [](auto& s) { return s.pill_idle_style; }, "pill_idle_style", "orb", "[Settings] Pill idle style set to: orb",
       "pill-idle-style-changed"},
      {"recording mode", [](auto& a) { return settings::set_recording_mode(a, "push_to_talk"); },
       [](auto& s) { return s.recording_mode; }, "recording_mode", "push_to_talk", "[Settings] Recording mode set to: push_to_talk",
       nullptr},
      {"provider", [](auto& a) { return settings::set_active_provider(a, "whatever"); },
       [](auto& s) { return s.active_provider; }, "active_provider", "whatever", "[Settings] Active provider set to: whatever", nullptr},
      {"processing mode", [](auto& a) { return settings::set_processing_mode(a, "no-such-mode"); },
       [](auto& s) { return s.active_processing_mode; }, "active_processing_mode", "no-such-mode",
       "[Settings] Processing mode set to: no-such-mode", nullptr},
      {"device", [](auto& a) { return settings::set_selected_audio_device(a, std::string("USB Mic")); },
       [](auto& s) { return s.selected_device ? nlohmann::json(*s.selected_device) : nlohmann::json(); }, "selected_device", "USB Mic",
       "[Settings] Selected audio device set to: \"USB Mic\"", nullptr},
      {"no device", [](auto& a) { return settings::set_selected_audio_device(a, std::nullopt); },
       [](auto& s) { return s.selected_device ? nlohmann::json(*s.selected_device) : nlohmann::json(); }, "selected_device", nullptr,
       "[Settings] Selected audio device set to: none (system default)", nullptr},
  };
  // A new app and log capture per case, so each case sees only its own event and lines.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    LogCapture logs;
    ASSERT_TRUE(c.set(app.handle()).has_value());
    // Optional fields become a JSON string or null, so "no device" is checked the same way as a
    // name.
    EXPECT_EQ(c.key(app.state().settings_copy()), c.expected);
    EXPECT_EQ(on_disk(app)[c.file_key], c.expected);
    EXPECT_TRUE(logs.has("sayloom_lib::settings", spdlog::level::info, c.log_line)) << logs.dump();
    const auto events = app.events().events();
    // When a setter emits, exactly one event is sent and it carries the new value.
    if (c.event) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].name, c.event);
      EXPECT_EQ(events[0].payload, c.expected);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

TEST(SimpleSettings, GettersReturnTheStoredValues) {
  TestApp app;
  app.state().settings.with([](auto& s) {
    s.auto_paste = false;
    s.pill_idle_style = "wordmark";
    s.selected_device = "Mic 2";
    s.active_processing_mode = "clean-up";
  });
  EXPECT_FALSE(settings::get_auto_paste(app.handle()));
  EXPECT_EQ(settings::get_pill_idle_style(app.handle()), "wordmark");
  EXPECT_EQ(settings::get_selected_audio_device(app.handle()), "Mic 2");
  EXPECT_EQ(settings::get_processing_mode(app.handle()), "clean-up");
  // Recording mode was never set, so this reads the default, "toggle".
  EXPECT_EQ(settings::get_recording_mode(app.handle()), "toggle");
}

// Matching is exact: a capital letter, a hyphen in place of the underscore, a leading space or an
// empty style is refused.
TEST(SimpleSettings, RefusedValuesChangeNothing) {
  const std::vector<std::tuple<const char*, std::function<Result<void>(const shell::AppHandle&)>, const char*>> cases = {
      {"capital Toggle", [](auto& a) { return settings::set_recording_mode(a, "Toggle"); },
       "Settings error: Invalid recording mode"},
      {"hyphen", [](auto& a) { return settings::set_recording_mode(a, "push-to-talk"); },
       "Settings error: Invalid recording mode"},
      {"blank around", [](auto& a) { return settings::set_pill_idle_style(a, " orb"); },
       "Settings error: Unknown pill idle style:  orb"},
      {"empty style", [](auto& a) { return settings::set_pill_idle_style(a, ""); },
       "Settings error: Unknown pill idle style: "},
  };
  for (const auto& [name, set, text] : cases) {
    SCOPED_TRACE(name);
    TestApp app;
    LogCapture logs;
    auto r = set(app.handle());
    ASSERT_FALSE(r.has_value());
    // The error text repeats the refused value as given, so the leading space appears twice after
    // the colon.
    EXPECT_EQ(r.error().display(), text);
    // A refusal leaves the settings equal to the defaults, writes no file, sends no event and logs
    // no "[Settings]" line.
    EXPECT_EQ(app.state().settings_copy(), settings::AppSettings::make_default());
    EXPECT_FALSE(fs::exists(app.data_dir() / "settings.json"));
    EXPECT_TRUE(app.events().events().empty());
    EXPECT_FALSE((logs.dump().find("[Settings]") != std::string::npos)) << logs.dump();
  }
}

// A folder stands where the file must be written, so the save fails with an I/O error.
TEST(SimpleSettings, FailedSaveReturnsItsErrorAndKeepsTheValueInMemory) {
  TestApp app;
  break_saving(app);
  LogCapture logs;
  auto r = settings::set_sound_cues(app.handle(), true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), AppErrorKind::Io);
  // The new value stays in memory even though saving failed.
  EXPECT_TRUE(settings::get_sound_cues(app.handle()));
  // No log line and no event follow a failed save, so both happen only after a save succeeds.
  EXPECT_FALSE((logs.dump().find("Sound cues set to") != std::string::npos)) << logs.dump();
  EXPECT_TRUE(app.events().events().empty());
}

// The voice flag lives only in the app state: it is logged but no settings file is created.
TEST(SimpleSettings, VoiceEnabledIsNeverSaved) {
  TestApp app;
  LogCapture logs;
  settings::set_voice_enabled(app.handle(), false);
  EXPECT_FALSE(app.state().voice_enabled.load());
  EXPECT_TRUE(logs.has("sayloom_lib::settings", spdlog::level::info, "[Settings] Voice enabled set to: false"));
  EXPECT_FALSE(fs::exists(app.data_dir() / "settings.json"));
}

}  // namespace
