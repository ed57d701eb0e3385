// The X11 global shortcuts against the test X server, keys pressed by xdotool (XTEST), another
// program played by a second X client connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "cloud/backend_url.hpp"
#include "hotkeys/registration.hpp"
#include "support/command_call.hpp"
#include "support/local_server.hpp"
#include "settings_actions/hotkey_settings.hpp"
#include "platform/global_shortcuts.hpp"
#include "support/services.hpp"
#include "support/test_app.hpp"
// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using platform::ShortcutState;

// Collects shortcut events from the facility's callback thread and lets the test thread block
// until enough have arrived. All three members are used under the mutex.
struct Seen {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::uint32_t, ShortcutState>> events;

  // Each call appends one (id, state) pair and wakes any waiter. The lambda captures this, so the
  // Seen must outlive the installed handler.
  platform::ShortcutHandler handler() {
    return [this](std::uint32_t id, ShortcutState s) {
      std::lock_guard l(m);
      events.emplace_back(id, s);
      cv.notify_all();
    };
  }
  // Returns false if fewer than n events have arrived within t. With n events already present it
  // returns true at once.
  bool wait_for(std::size_t n, std::chrono::milliseconds t = 3000ms) {
    std::unique_lock l(m);
    return cv.wait_for(l, t, [&] { return events.size() >= n; });
  }
  // Returns a copy so the test can inspect it while the handler keeps appending.
  std::vector<std::pair<std::uint32_t, ShortcutState>> snapshot() {
    std::lock_guard l(m);
    return events;
  }
};

// Fails the calling test through ASSERT_EQ when xdotool exits nonzero. Because the assertion sits
// in a void helper, the caller carries on running.
void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// Dereferences the parse result without checking it, so only hotkey strings known to parse may be
// passed.
platform::Shortcut parse(const char* text) { return *platform::parse_hotkey(text); }

// Another program holding a combination: its own connection with its own grab.
class OtherClient {
public:
  // The grab is on a separate Display connection, so to the facility under test it looks like
  // another program. XSync makes the server apply the grab before the constructor returns, so a
  // registration right after sees it.
  OtherClient(KeySym sym, unsigned mods) : d_(XOpenDisplay(nullptr)) {
    code_ = XKeysymToKeycode(d_, sym);
    mods_ = mods;
    XGrabKey(d_, code_, mods_, DefaultRootWindow(d_), False, GrabModeAsync, GrabModeAsync);
    XSync(d_, False);
  }
  // Releases the grab and the connection, which frees the combination for later tests.
  ~OtherClient() {
    XUngrabKey(d_, code_, mods_, DefaultRootWindow(d_));
    XCloseDisplay(d_);
  }

private:
  // Its own connection. Sharing the facility's connection would not count as another client.
  Display* d_;
  KeyCode code_;
  unsigned mods_;
};

// Each test gets a fresh system facility and makes it the global one. Tests that need no X server
// are skipped when DISPLAY is unset.
class GlobalShortcutsX11 : public ::testing::Test {
protected:
  void SetUp() override {
    SAYLOOM_REQUIRE_SERVICE(std::getenv("DISPLAY") != nullptr, "X server");
    facility = platform::make_system_global_shortcuts();
    platform::set_global_shortcuts(facility);
  }
  // Kept as a shared_ptr because set_global_shortcuts also receives it.
  std::shared_ptr<platform::GlobalShortcuts> facility;
};

TEST_F(GlobalShortcutsX11, APressAndReleaseReachTheOneHandler) {
  Seen seen;
  ASSERT_TRUE(facility->install(seen.handler()).has_value());
  const auto s = parse("Ctrl+Shift+Space");
  ASSERT_TRUE(facility->register_shortcut(s).has_value());
  // The hotkey is written with a different modifier order and case, so registration must be
  // matched on the parsed combination, not on its text.
  EXPECT_TRUE(facility->is_registered(parse("shift+control+SPACE")));
  xdotool("key ctrl+shift+space");
  ASSERT_TRUE(seen.wait_for(2));
  // Waits a little longer after two events so that any extra event, such as a duplicate press,
  // would show up in the size check.
  std::this_thread::sleep_for(200ms);
  const auto ev = seen.snapshot();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0], std::make_pair(s.id(), ShortcutState::Pressed));
  EXPECT_EQ(ev[1], std::make_pair(s.id(), ShortcutState::Released));
}

TEST_F(GlobalShortcutsX11, AHeldKeyGivesOnePressAndOneRelease) {
  Seen seen;
  ASSERT_TRUE(facility->install(seen.handler()).has_value());
  const auto s = parse("Alt+F9");
  ASSERT_TRUE(facility->register_shortcut(s).has_value());
  // Repeated presses without a release are what autorepeat delivers while the key is held.
  xdotool("keydown alt+F9 sleep 0.3 keydown F9 sleep 0.1 keydown F9 sleep 0.3 keyup F9 keyup alt");
  // Three keydowns of F9 without a keyup in between must still give exactly two events: one press
  // and one release.
  ASSERT_TRUE(seen.wait_for(2));
  std::this_thread::sleep_for(300ms);
  const auto ev = seen.snapshot();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].second, ShortcutState::Pressed);
  EXPECT_EQ(ev[1].second, ShortcutState::Released);
}

TEST_F(GlobalShortcutsX11, FiresWithNumLockAndCapsLockOn) {
  Seen seen;
  ASSERT_TRUE(facility->install(seen.handler()).has_value());
  const auto s = parse("Ctrl+Alt+K");
  ASSERT_TRUE(facility->register_shortcut(s).has_value());
  // Num Lock and Caps Lock are toggled on before the shortcut is pressed, and toggled off again
  // below even if the wait fails, so later tests start with both off.
  xdotool("key Num_Lock key Caps_Lock");
  xdotool("key ctrl+alt+k");
  const bool fired = seen.wait_for(2);
  xdotool("key Num_Lock key Caps_Lock");
  ASSERT_TRUE(fired);
  EXPECT_EQ(seen.snapshot()[0].first, s.id());
}

TEST_F(GlobalShortcutsX11, ACombinationHeldByAnotherProgramIsRefused) {
  Seen seen;
  ASSERT_TRUE(facility->install(seen.handler()).has_value());
  // The other client holds the exact combination Ctrl+Shift+Space for as long as this object
  // lives.
  OtherClient other(XK_space, ControlMask | ShiftMask);
  auto r = facility->register_shortcut(parse("Ctrl+Shift+Space"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "HotKey already registered: Ctrl+Shift+Space");
  EXPECT_FALSE(facility->is_registered(parse("Ctrl+Shift+Space")));
  // The failed attempt left nothing behind: a free combination still registers and fires.
  ASSERT_TRUE(facility->register_shortcut(parse("Ctrl+Shift+F8")).has_value());
  xdotool("key ctrl+shift+F8");
  EXPECT_TRUE(seen.wait_for(2));
}

TEST_F(GlobalShortcutsX11, AnUnregisteredCombinationDeliversNothing) {
  Seen seen;
  ASSERT_TRUE(facility->install(seen.handler()).has_value());
  const auto s = parse("Super+Shift+J");
  ASSERT_TRUE(facility->register_shortcut(s).has_value());
  ASSERT_TRUE(facility->unregister_shortcut(s).has_value());
  EXPECT_FALSE(facility->is_registered(s));
  // Unregistering a second time fails, because the shortcut is no longer registered.
  EXPECT_FALSE(facility->unregister_shortcut(s).has_value());
  xdotool("key super+shift+j");
  // Only 500 ms is allowed, since no event is expected here and a full wait would just slow the
  // test.
  EXPECT_FALSE(seen.wait_for(1, 500ms));
}

// Start-up registration with the real facility.
class StartupHotkeys : public GlobalShortcutsX11 {};

TEST_F(StartupHotkeys, RegistersTheMainHotkeyAndTheModeHotkeys) {
  testing_support::TestApp app;
  app.state().settings.with([](auto& s) {
    s.hotkey = "Ctrl+Shift+Space";
    s.mode_hotkeys = {{"clean-up", "Ctrl+Alt+1"}, {"custom-x", "Ctrl+Alt+Nope"}, {"email", "Ctrl+Alt+2"}};
  });
  // A stale entry is seeded to check that setup replaces the map rather than adding to it.
  app.state().registered_mode_hotkeys.set({{42u, "stale"}});
  ASSERT_TRUE(hotkeys::setup_global_hotkeys(app.handle()).has_value());
  EXPECT_TRUE(facility->is_registered(parse("Ctrl+Shift+Space")));
  const auto modes = app.state().registered_mode_hotkeys.get();
  // "custom-x" is missing because "Ctrl+Alt+Nope" does not parse, yet the other mode hotkeys still
  // register and setup still succeeds.
  const std::map<std::uint32_t, std::string> expected = {{parse("Ctrl+Alt+1").id(), "clean-up"},
                                                         {parse("Ctrl+Alt+2").id(), "email"}};
  EXPECT_EQ(modes, expected);
  EXPECT_TRUE(app.events().named("hotkey-registration-failed").empty());
  EXPECT_FALSE(app.state().hotkey_failure.get().has_value());
}

TEST_F(StartupHotkeys, AHeldOrUnparsableMainHotkeyIsReportedAndStartupGoesOn) {
  struct Case {
    const char* hotkey;
    const char* error;
  };
  // One grab covers both cases. The second case fails at parsing before any X grab is tried.
  OtherClient other(XK_space, ControlMask | ShiftMask);
  for (const Case& c : {Case{"Ctrl+Shift+Space", "HotKey already registered: Ctrl+Shift+Space"},
                        Case{"Ctrl+Shift+Banana", "UnsupportedKey(\"Banana\")"}}) {
    SCOPED_TRACE(c.hotkey);
    testing_support::TestApp app;
    // Each case gets a fresh facility so that registrations from the previous case do not carry
    // over.
    facility = platform::make_system_global_shortcuts();
    platform::set_global_shortcuts(facility);
    app.state().settings.with([&](auto& s) {
      s.hotkey = c.hotkey;
      s.mode_hotkeys = {{"email", "Ctrl+Alt+3"}};
    });
    ASSERT_TRUE(hotkeys::setup_global_hotkeys(app.handle()).has_value());
    const auto failed = app.events().named("hotkey-registration-failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].payload, (nlohmann::json{{"hotkey", c.hotkey}, {"error", c.error}}));
    EXPECT_EQ(app.state().hotkey_failure.get(), c.hotkey);
    // The main hotkey fails, yet the single mode hotkey still registers.
    EXPECT_EQ(app.state().registered_mode_hotkeys.get().size(), 1u) << "mode hotkeys still register";
    // Clears the global facility so the next case's TestApp starts without it.
    facility.reset();
    platform::set_global_shortcuts(nullptr);
  }
}

// The hotkey commands with the real facility: a change to a combination another program holds
// leaves the old hotkey working.
TEST_F(StartupHotkeys, ChangingToAHeldCombinationKeepsTheOldHotkeyWorking) {
  testing_support::TestApp app;
  Seen seen;
  ASSERT_TRUE(hotkeys::setup_global_hotkeys(app.handle()).has_value());
  ASSERT_TRUE(facility->install(seen.handler()).has_value());
  OtherClient other(XK_F7, ControlMask);
  // The probe reports false for the held combination and true for the free one.
  EXPECT_EQ(settings::probe_hotkey(app.handle(), "Ctrl+F7"), false);
  EXPECT_EQ(settings::probe_hotkey(app.handle(), "Ctrl+F6"), true);
  auto r = settings::set_hotkey(app.handle(), "Ctrl+F7");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(),
            "Hotkey error: Failed to register 'Ctrl+F7': HotKey already registered: Ctrl+F7. Old hotkey restored.");
  // After the failed change the original Ctrl+Shift+Space still fires.
  xdotool("key ctrl+shift+space");
  ASSERT_TRUE(seen.wait_for(2));
  EXPECT_EQ(seen.snapshot()[0].first, parse("Ctrl+Shift+Space").id());

  ASSERT_TRUE(settings::set_hotkey(app.handle(), "Ctrl+F6").has_value());
  // Presses the old and the new combination. Four events are expected: two from the first press
  // and two from the second, the second pair belonging to Ctrl+F6.
  xdotool("key ctrl+shift+space key ctrl+F6");
  ASSERT_TRUE(seen.wait_for(4));
  std::this_thread::sleep_for(200ms);
  const auto ev = seen.snapshot();
  // Exactly four events means the old combination still fired alongside the new one. Any extra or
  // missing event changes the count.
  ASSERT_EQ(ev.size(), 4u) << "the old combination no longer fires";
  EXPECT_EQ(ev[2].first, parse("Ctrl+F6").id());
}

// A profile whose stored hotkey no longer parses starts without a main hotkey; the settings page
// can then put a working one in its place, which fires and ends the failure.
TEST_F(StartupHotkeys, AStoredHotkeyThatDoesNotParseCanBeReplaced) {
  testing_support::LocalServer backend;
  // Takes the telemetry posts, to which the environment variable set below points the app.
  backend.server().Post("/api/telemetry", [](const httplib::Request&, httplib::Response& res) { res.status = 201; });
  backend.start();
  testing_support::TestApp app;
  ::setenv(cloud::kBackendUrlVar, backend.base_url().c_str(), 1);
  auto profile = settings::AppSettings::make_default();
  profile.hotkey = "Ctrl+Shift+Nope";
  ASSERT_TRUE(app.load_seeded_settings(profile).has_value());
  ASSERT_EQ(settings::get_hotkey(app.handle()), "Ctrl+Shift+Nope");
  ASSERT_TRUE(hotkeys::setup_global_hotkeys(app.handle()).has_value());
  // Setup succeeds even though the stored hotkey does not parse; the failure is kept and reported
  // through this command.
  ASSERT_EQ(testing_support::call_command(app, "get_hotkey_failure"), shell::Answer(nlohmann::ordered_json("Ctrl+Shift+Nope")));

  Seen seen;
  ASSERT_TRUE(facility->install(seen.handler()).has_value());
  EXPECT_EQ(testing_support::call_command(app, "set_hotkey", {{"hotkey", "Ctrl+Alt+J"}}),
            shell::Answer(nlohmann::ordered_json(nullptr)));
  xdotool("key ctrl+alt+j");
  ASSERT_TRUE(seen.wait_for(2));
  EXPECT_EQ(seen.snapshot()[0], std::make_pair(parse("Ctrl+Alt+J").id(), ShortcutState::Pressed));
  EXPECT_EQ(testing_support::call_command(app, "get_hotkey_failure"), shell::Answer(nlohmann::ordered_json(nullptr)));
  EXPECT_EQ(testing_support::call_command(app, "get_hotkey"), shell::Answer(nlohmann::ordered_json("Ctrl+Alt+J")));

  // Start-up's failure and the recovery, each reported once.
  ASSERT_TRUE(backend.wait_for_requests(2, 10s));
  // The runtime is shut down before the environment variable is removed and the requests are read.
  app.rt().shutdown();
  ::unsetenv(cloud::kBackendUrlVar);
  std::vector<std::pair<std::string, std::string>> reported;
  for (const auto& r : backend.requests()) {
    const auto body = nlohmann::json::parse(r.body);
    reported.emplace_back(body.at("step"), body.at("details"));
  }
  std::sort(reported.begin(), reported.end());  // each on its own task: any order
  EXPECT_EQ(reported, (std::vector<std::pair<std::string, std::string>>{
                          {"hotkey_registration_failed", "hotkey=Ctrl+Shift+Nope, error=UnsupportedKey(\"Nope\")"},
                          {"hotkey_registration_recovered", "from=Ctrl+Shift+Nope, to=Ctrl+Alt+J"}}));
}

}  // namespace
