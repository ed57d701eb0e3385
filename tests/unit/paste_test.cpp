/*
 * Tests the paste path that delivers dictated text to the window that was saved when recording
 * started, with a fake desktop standing in for windows, processes, clipboard and keyboard. Scene
 * stores the target's window id and process id in the app state, and paste_text checks that window
 * before touching anything: it must still exist, still belong to the same process, must not be
 * elevated above us, and then the text goes onto the clipboard, the window is activated, Ctrl+V is
 * sent and the old clipboard is restored. Tests that change elevation call desk.install() again
 * after the change. Separate tables cover the key plan used for live typing and the rule that
 * picks typing over pasting.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "paste/inject.hpp"
#include "paste/paste.hpp"
#include "support/fake_desktop.hpp"
#include "support/test_app.hpp"

using paste::inject::KeyStep;
using testing_support::FakeDesktop;
using testing_support::TestApp;

namespace {
// Window id of the saved target; every scene registers it with process 1234.
constexpr platform::WindowId kTarget = 0x4200001;

// A target window "notes.txt" of gedit (pid 1234) saved at recording start; another window has the focus.
struct Scene {
  TestApp app;
  FakeDesktop desk;
  // Focus is on another window, so a completed paste has to activate the target itself.
  Scene() {
    desk.windows->windows[kTarget] = {1234, "Gedit", "notes.txt"};
    desk.windows->windows[0x99] = {777, "Other", "other"};
    desk.windows->fg = 0x99;
    desk.exe[1234] = "gedit";
    desk.install();
    app.state().target_hwnd.set(kTarget);
    app.state().target_pid.set(1234u);
  }
};
struct PasteFixture : ::testing::Test, Scene {};
}  // namespace

// Backspaces come first, "\r\n" becomes one Enter and a lone "\r" produces nothing, a character
// outside the 16-bit range becomes two UTF-16 units (0xd83d, 0xde00), and "é" is the single unit
// 0xe9.
TEST(KeyPlan, Table) {
  using K = KeyStep::Kind;
  struct Case {
    std::size_t backspaces;
    std::string text;
    std::vector<KeyStep> plan;
  } cases[] = {
      {0, "a\r\nb", {{K::Unit, 'a'}, {K::Enter}, {K::Unit, 'b'}}},
      {0, "\xF0\x9F\x98\x80", {{K::Unit, 0xd83d}, {K::Unit, 0xde00}}},
      {3, "", {{K::Backspace}, {K::Backspace}, {K::Backspace}}},
      {0, "\r", {}},
      {1, "\xC3\xA9", {{K::Backspace}, {K::Unit, 0xe9}}},
  };
  for (const auto& c : cases) EXPECT_EQ(paste::inject::build_key_plan(c.backspaces, c.text), c.plan) << c.text;
}

// The class Chrome_WidgetWin_1 means typing unless the executable is a browser, compared without
// case ("CHROME.EXE"); an unknown executable still types, and a partial class name does not count.
// With the engine files present, any class types except browser names. Without a class, the paste
// is kept.
TEST(TypeOutRule, Table) {
  struct Case {
    std::optional<std::string> cls, exe;
    bool engine;  // Chromium-engine files beside the executable
    bool type_out;
  } cases[] = {
      {"Chrome_WidgetWin_1", "slack", false, true},
      {"Chrome_WidgetWin_1", std::nullopt, false, true},
      {"Chrome_WidgetWin_1", "CHROME.EXE", false, false},
      {"Chrome_WidgetWin_1", "chromium", false, false},
      {"Chrome_WidgetWin_1", "firefox", false, false},
      {"Chrome_Widget", "slack", false, false},
      {"Sayloom", "sayloom", false, true},
      {"Gedit", "gedit", false, false},
      {std::nullopt, "slack", false, false},
      // X11: the application's own class, recognised by the engine beside its executable, whatever
      // the executable is called; real browsers keep the paste.
      {"Slack", "slack", true, true},
      {"notes-app", "my-notes", true, true},
      {"Chromium", "chromium", true, false},
      {"Google-chrome", "chrome", true, false},
      {"Vivaldi-stable", "vivaldi-bin", true, false},
      {std::nullopt, "my-notes", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(paste::prefers_type_out_for(c.cls, c.exe, c.engine), c.type_out)
        << c.cls.value_or("-") << " " << c.exe.value_or("-");
}

// resources.pak alone is not enough, while adding v8_context_snapshot.bin makes the check true; a
// bare file name and a system binary give false.
TEST(TypeOutRule, ChromiumEngineIsRecognisedByItsFilesBesideTheExecutable) {
  testing_support::TempDir dir;
  const auto app = dir.path() / "my-notes";
  const auto touch = [&](const char* name) { std::ofstream(app.parent_path() / name) << "x"; };
  std::ofstream(app) << "#!/bin/sh\n";
  EXPECT_FALSE(paste::chromium_engine_beside(app));
  touch("resources.pak");
  EXPECT_FALSE(paste::chromium_engine_beside(app)) << "a resource pack alone is not an engine";
  touch("v8_context_snapshot.bin");
  EXPECT_TRUE(paste::chromium_engine_beside(app));
  EXPECT_FALSE(paste::chromium_engine_beside("/usr/bin/true"));
  EXPECT_FALSE(paste::chromium_engine_beside("my-notes"));
}

// The clipboard is written twice, first with the dictated text and then with the user's earlier
// text; the target is activated once and one Ctrl+V is sent.
TEST_F(PasteFixture, CompletedPasteRestoresThePreviousClipboard) {
  desk.clipboard->text = "user's own text";
  auto r = paste::paste_text(app.handle(), "dictated");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(paste::outcome_of(*r), "completed");
  EXPECT_EQ(r->app, "gedit");
  EXPECT_EQ(r->class_, "Gedit");
  EXPECT_EQ(desk.keys->ctrl_v_calls, 1);
  EXPECT_EQ(desk.windows->activated, std::vector<platform::WindowId>{kTarget});
  EXPECT_EQ(desk.clipboard->writes, (std::vector<std::string>{"dictated", "user's own text"}));
}

// Each row builds a fresh Scene, so one row's changes never leak into the next. A removed window,
// a window now owned by pid 999, or a process start time that differs gives target_gone; an
// elevated target gives blocked, and none of these send Ctrl+V. Refused keys give an error. In
// every case the dictated text stays on the clipboard for a manual paste.
TEST_F(PasteFixture, EveryIncompletePathLeavesTheTextOnTheClipboard) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> arrange;
    std::string outcome;  // or "error"
    const char* event;
  } cases[] = {
      {"window gone", [](Scene& f) { f.desk.windows->windows.erase(kTarget); }, "target_gone", "paste-target-gone"},
      {"window recycled", [](Scene& f) { f.desk.windows->windows[kTarget].pid = 999; }, "target_gone",
       "paste-target-gone"},
      {"process id reused", [](Scene& f) {
         // The recorded start time is 100 but the process now reports 200, so the same pid belongs
         // to a different process.
         f.app.state().target_process_started.set(100u);
         f.desk.started[1234] = 200;
       }, "target_gone", "paste-target-gone"},
      {"elevated target", [](Scene& f) { f.desk.elevation[1234] = platform::Elevation::Elevated; }, "blocked",
       "paste-elevation-blocked"},
      {"keys refused", [](Scene& f) { f.desk.keys->ctrl_v_accepts = 0; }, "error", nullptr},
  };
  for (const auto& c : cases) {
    Scene f;
    f.desk.clipboard->text = "previous";
    c.arrange(f);
    auto r = paste::paste_text(f.app.handle(), "dictated");
    if (c.outcome == "error") {
      ASSERT_FALSE(r) << c.name;
      // A Ctrl+V press is four input events, and with ctrl_v_accepts = 0 none of them is accepted.
      EXPECT_EQ(r.error().display(), "Paste error: SendInput accepted only 0/4 events");
    } else {
      ASSERT_TRUE(r) << c.name;
      EXPECT_EQ(paste::outcome_of(*r), c.outcome) << c.name;
      EXPECT_EQ(f.desk.keys->ctrl_v_calls, 0) << c.name;
    }
    EXPECT_EQ(f.desk.clipboard->text, "dictated") << c.name;
    if (c.event) {
      EXPECT_EQ(f.app.events().named(c.event).size(), 1u) << c.name;
    }
  }
}

// Blocking happens only when the target is elevated and we are not, and the result is then the
// target's title; an undetermined elevation is not blocked. Each change is followed by install()
// so the fake picks it up.
TEST_F(PasteFixture, ElevationIsOnlyBlockedWhenWeAreNot) {
  desk.elevation[1234] = platform::Elevation::Elevated;
  desk.self = platform::Elevation::Elevated;
  desk.install();
  EXPECT_FALSE(paste::target_elevation(app.handle()));
  desk.self = platform::Elevation::NotElevated;
  desk.install();
  EXPECT_EQ(paste::target_elevation(app.handle()), "notes.txt");
  desk.elevation[1234] = platform::Elevation::Undetermined;
  desk.install();
  EXPECT_FALSE(paste::target_elevation(app.handle()));
}

TEST_F(PasteFixture, FailedClipboardRestoreStillCompletes) {
  desk.clipboard->text = "previous";
  // The first write (the dictated text) succeeds and the second (the restore) fails, but the paste
  // still counts as completed and only an event reports it.
  desk.clipboard->fail_writes_after = 1;
  auto r = paste::paste_text(app.handle(), "dictated");
  ASSERT_TRUE(r);
  EXPECT_EQ(paste::outcome_of(*r), "completed");
  auto ev = app.events().named("clipboard-restore-failed");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].payload, "Sayloom couldn't restore your previous clipboard after pasting.");
}

// Empty text returns success with no app recorded, writes no clipboard data and sends no keys.
TEST_F(PasteFixture, EmptyTextTouchesNothing) {
  desk.clipboard->text = "previous";
  auto r = paste::paste_text(app.handle(), "");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->app);
  EXPECT_TRUE(desk.clipboard->writes.empty());
  EXPECT_EQ(desk.keys->ctrl_v_calls, 0);
}

// "héllo" is five units, each sent as two events, so ten events; once only 3 are accepted, the
// text is put on the clipboard as a fallback. After the limit is cleared and the clipboard
// emptied, a successful typing run leaves the clipboard empty.
TEST_F(PasteFixture, TypeOutFailureLeavesTheTextOnTheClipboard) {
  desk.keys->keys_accept = 3;
  auto r = paste::type_out_text(app.handle(), "héllo");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Paste error: SendInput accepted only 3/10 live-typing events");
  EXPECT_EQ(desk.clipboard->text, "héllo");

  desk.keys->keys_accept.reset();
  desk.clipboard->text.reset();
  auto ok = paste::type_out_text(app.handle(), "héllo");
  ASSERT_TRUE(ok);
  EXPECT_FALSE(desk.clipboard->text);  // typing leaves the clipboard alone
}
