// The tray, the pill menu, second launches, deep links and the main window's close rule, on the
// headless shell with a tray backend and a pill desktop that record what they are asked to do.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "audio/capture.hpp"
#include "deep_link/deep_link.hpp"
#include "pill/pill_desktop.hpp"
#include "pill/pill_window.hpp"
#include "platform/fake_audio_input.hpp"
#include "shell/app_callbacks.hpp"
#include "settings_actions/hotkey_settings.hpp"
#include "shell/main_window.hpp"
#include "support/fake_desktop.hpp"
#include "support/fake_shortcuts.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/test_app.hpp"
#include "tray/tray.hpp"

using namespace std::chrono_literals;
using testing_support::TestApp;

namespace {

// Recording start and stop update the tray from runtime threads, so everything is locked.
class FakeTray : public tray::TrayBackend {
public:
  // Set by build and read by has and by the tests without the lock; only tooltip and icon updates,
  // which come from other threads, are guarded.
  std::optional<tray::TraySpec> built;

  Result<void> build(tray::TraySpec spec) override {
    built = std::move(spec);
    return {};
  }
  // The tray exists only after a build with the same id.
  bool has(const std::string& id) override { return built && built->id == id; }
  // Tooltips are appended in call order, so tests can check the whole sequence of changes, not
  // just the last.
  void set_tooltip(const std::string&, const std::string& text) override {
    std::lock_guard lock(m_);
    tooltips_.push_back(text);
  }
  void set_icon(const std::string&, const tray::TrayImage& image) override {
    std::lock_guard lock(m_);
    // Keeps only the image's address. Readers dereference it later, so each image passed must
    // outlive its use here.
    icons_.push_back(&image);
  }
  std::vector<std::string> tooltips() const {
    std::lock_guard lock(m_);
    return tooltips_;
  }
  // Returns a copy taken under the lock, so a test can iterate it while runtime threads keep
  // appending.
  std::vector<const tray::TrayImage*> icons() const {
    std::lock_guard lock(m_);
    return icons_;
  }
  std::string last_tooltip() const {
    std::lock_guard lock(m_);
    return tooltips_.empty() ? "" : tooltips_.back();
  }

private:
  mutable std::mutex m_;
  std::vector<std::string> tooltips_;
  std::vector<const tray::TrayImage*> icons_;
};

// Records every window action as a short string in calls, so tests can compare the exact order of
// creation, moves, shows and raises.
class FakePill : public pill::PillDesktop {
public:
  // made, shown, minimized and pos are the state the pill code reads back. Tests set them directly
  // to stage hidden, minimized or off-screen windows.
  bool made = false;
  bool shown = true;
  bool minimized = false;
  pill::PillPosition pos{0, 0};
  // One monitor at the origin, 1600 by 1000. A position outside it counts as off every monitor.
  std::vector<pill::MonitorArea> screens{{0, 0, 1600, 1000}};
  std::vector<std::string> calls;
  std::vector<pill::MenuEntry> menu;
  std::function<void(const std::string&)> choose;

  // Logs "create:shown" or "create:hidden", so tests can see whether the pill was created visible.
  Result<void> create_window(bool visible) override {
    made = true;
    shown = visible;
    calls.push_back(visible ? "create:shown" : "create:hidden");
    return {};
  }
  bool exists() override { return made; }
  std::optional<bool> is_visible() override { return shown; }
  std::optional<bool> is_minimized() override { return minimized; }
  std::optional<pill::PillPosition> outer_position() override { return pos; }
  std::optional<std::vector<pill::MonitorArea>> monitors() override { return screens; }
  std::optional<pill::PrimaryMonitor> primary_monitor() override { return pill::PrimaryMonitor{1000, 1}; }
  void move_to_physical(pill::PillPosition p) override {
    pos = p;
    calls.push_back("move:" + std::to_string(p.px) + "," + std::to_string(p.py));
  }
  // The default-position path logs as "default:x,y", apart from "move:x,y" for a stored physical
  // position. The floats are truncated to int.
  void move_to_logical(pill::LogicalPoint p) override {
    pos = {static_cast<int>(p.x), static_cast<int>(p.y)};
    calls.push_back("default:" + std::to_string(pos.px) + "," + std::to_string(pos.py));
  }
  void unminimize() override {
    minimized = false;
    calls.push_back("unminimize");
  }
  // Logged as "show" or "hide" and mirrored in shown, so a later is_visible sees the change.
  void set_shown(bool s) override {
    shown = s;
    calls.push_back(s ? "show" : "hide");
  }
  void raise_to_top() override { calls.push_back("top"); }
  void set_click_region(std::optional<pill::PillHitRect>) override {}
  void on_moved(std::function<void()>) override {}
  pill::ClickThroughProbe probe() override { return {}; }
  bool runs_background_passes() const override { return false; }
  // Keeps the entries and the choice callback instead of showing anything; a test calls choose to
  // act as the user.
  void popup_menu(const std::vector<pill::MenuEntry>& entries, std::function<void(const std::string&)> c) override {
    menu = entries;
    choose = std::move(c);
  }
};

// Polls every 5 ms until done or the timeout. The final check is returned, so a condition met
// right at the deadline still counts.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  return done();
}

// Counts exact matches only, so a line with extra text is not counted.
int count(const testing_support::LogCapture& logs, const std::string& message) {
  int n = 0;
  for (const auto& m : logs.messages()) n += m == message;
  return n;
}

// Installs the fake tray, fake pill, a main-window presenter that counts shows, and a hide hook
// that records "hide". TearDown removes each global, so no fake outlives its test.
struct ShellLogic : ::testing::Test {
  TestApp app;
  std::shared_ptr<FakeTray> tray_backend = std::make_shared<FakeTray>();
  std::shared_ptr<FakePill> pill_desktop = std::make_shared<FakePill>();
  int shown = 0;
  std::vector<std::string> hooks;

  void SetUp() override {
    tray::set_tray_backend(tray_backend);
    pill::set_pill_desktop(pill_desktop);
    shell::set_main_window_presenter([this](const shell::AppHandle&) { ++shown; });
    // The second hook is left null; only the hide action is observed here.
    shell::set_main_window_hooks({[this] { hooks.push_back("hide"); }, nullptr});
  }
  void TearDown() override {
    tray::set_tray_backend(nullptr);
    pill::set_pill_desktop(nullptr);
    shell::set_main_window_presenter(nullptr);
    shell::set_main_window_hooks({});
  }
  // Returns the payloads of every "navigate-view" event in order, the views the main window was
  // asked to open.
  std::vector<std::string> views() {
    std::vector<std::string> out;
    for (const auto& e : app.events().named("navigate-view")) out.push_back(e.payload.get<std::string>());
    return out;
  }
};

}  // namespace

// Creating the tray must pass its id, its three items in order, the idle tooltip and the idle
// image to the backend, and log its creation.
TEST_F(ShellLogic, TrayIsBuiltWithItsIdMenuTooltipAndIdleImage) {
  testing_support::LogCapture logs;
  ASSERT_TRUE(tray::create_tray(app.handle()));
  ASSERT_TRUE(tray_backend->built);
  const auto& spec = *tray_backend->built;
  EXPECT_EQ(spec.id, "sayloom-tray");
  EXPECT_EQ(spec.tooltip, "Sayloom - Ctrl + Shift + Space to record");
  ASSERT_EQ(spec.items.size(), 3u);
  const std::pair<std::string, std::string> want[] = {
      {"show", "Show Sayloom"}, {"toggle", "Start Recording"}, {"quit", "Quit Sayloom"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(spec.items[i].id, want[i].first);
    EXPECT_EQ(spec.items[i].label, want[i].second);
  }
  // The idle image is compared pixel for pixel against what tray_image(false) returns.
  EXPECT_EQ(spec.icon.rgba, tray::tray_image(false).rgba);
  EXPECT_TRUE(logs.has("sayloom_lib::tray", spdlog::level::info, "System tray created"));

  // Starting and then stopping a recording must yield exactly two tooltip updates and two icon
  // updates, in that order.
  tray::set_tray_recording(app.handle(), true);
  tray::set_tray_recording(app.handle(), false);
  EXPECT_EQ(tray_backend->tooltips(),
            (std::vector<std::string>{"Sayloom \u2014 recording\u2026", "Sayloom - Ctrl + Shift + Space to record"}));
  const auto icons = tray_backend->icons();
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0]->rgba, tray::tray_image(true).rgba);
  EXPECT_EQ(icons[1]->rgba, tray::tray_image(false).rgba);
  // The label never follows the recording state.
  EXPECT_EQ(tray::tray_menu_items()[1].label, "Start Recording");
}

// The idle tooltip names the hotkey the user configured, spaced as the status bar shows it, from
// the start and after every change; a change during a recording shows once the recording ends.
TEST_F(ShellLogic, TrayIdleTooltipNamesTheConfiguredHotkeyAndFollowsItsChanges) {
  // A fake shortcut service is needed because set_hotkey registers the new key before it is
  // accepted.
  auto keys = std::make_shared<testing_support::FakeShortcuts>();
  platform::set_global_shortcuts(keys);
  app.state().settings.with([](settings::AppSettings& s) { s.hotkey = "Alt+F9"; });
  ASSERT_TRUE(tray::create_tray(app.handle()));
  // The stored "Alt+F9" is shown with spaces around each plus sign.
  EXPECT_EQ(tray_backend->built->tooltip, "Sayloom - Alt + F9 to record");

  ASSERT_TRUE(settings::set_hotkey(app.handle(), "Ctrl+Alt+K"));
  EXPECT_EQ(tray_backend->last_tooltip(), "Sayloom - Ctrl + Alt + K to record");

  // While recording, a hotkey change must not overwrite the recording tooltip. Ending the
  // recording then shows the new idle tooltip.
  tray::set_tray_recording(app.handle(), true);
  ASSERT_TRUE(settings::set_hotkey(app.handle(), "Super+F2"));
  EXPECT_EQ(tray_backend->last_tooltip(), tray::kRecordingTooltip) << "the recording's tooltip stays";
  tray::set_tray_recording(app.handle(), false);
  EXPECT_EQ(tray_backend->last_tooltip(), "Sayloom - Super + F2 to record");

  // A hotkey that cannot be registered leaves the tooltip on the one in use.
  keys->held_elsewhere.insert(testing_support::id_of("Ctrl+Shift+L"));
  // The key is marked as held by another program, so registration fails. set_hotkey returns an
  // error and the tooltip keeps the old key.
  EXPECT_FALSE(settings::set_hotkey(app.handle(), "Ctrl+Shift+L"));
  EXPECT_EQ(tray_backend->last_tooltip(), "Sayloom - Super + F2 to record");
  // Reset here by the test itself, as the fixture's TearDown does not touch the shortcut service.
  platform::set_global_shortcuts(nullptr);
}

// Both images are 512 by 512 RGBA; pixels are probed at fixed points rather than compared whole.
TEST(TrayImages, EmblemOnTransparentAndRedDiscRingedInWhite) {
  const auto& idle = tray::tray_image(false);
  const auto& rec = tray::tray_image(true);
  ASSERT_EQ(idle.width, 512);
  ASSERT_EQ(idle.rgba.size(), 512u * 512u * 4u);
  auto px = [](const tray::TrayImage& img, int x, int y) {
    // The byte offset is (y * width + x) * 4. For (400, 400) that is (400 * 512 + 400) * 4 =
    // 820800.
    const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(idle, 2, 2)[3], 0) << "transparent corner";
  EXPECT_EQ(px(idle, 256, 256)[3], 255) << "the emblem is opaque";
  // The recording image adds a red disc centred at (400, 400). It is still red 80 pixels right of
  // the centre and white at 103, the ring.
  EXPECT_EQ(px(rec, 400, 400), (std::array<int, 4>{0xEF, 0x44, 0x44, 255})) << "the disc's centre";
  EXPECT_EQ(px(rec, 400 + 80, 400), (std::array<int, 4>{0xEF, 0x44, 0x44, 255}));
  EXPECT_EQ(px(rec, 400 + 103, 400), (std::array<int, 4>{255, 255, 255, 255})) << "the white ring";
  EXPECT_EQ(px(rec, 2, 2)[3], 0);
  // A pixel far from the disc is identical in both images, so the recording image changes only
  // near its disc.
  EXPECT_EQ(px(rec, 100, 100), px(idle, 100, 100)) << "the upper-left quadrant is untouched";
  EXPECT_NE(px(rec, 400, 400), px(idle, 400, 400));
}

// Menu ids and icon clicks each map to one action; unknown ids and other clicks must do nothing.
TEST_F(ShellLogic, TrayMenuAndIconEventsActAsTheirIdsSay) {
  testing_support::LogCapture logs;
  tray::on_tray_menu_event(app.handle(), "show");
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(logs.has("sayloom_lib::tray", spdlog::level::info, "Tray: Show window"));
  // Only a left-button release shows the window. A left press and a right release leave the count
  // at 1.
  tray::on_tray_icon_event(app.handle(), {tray::MouseButton::Left, tray::ButtonState::Pressed});
  tray::on_tray_icon_event(app.handle(), {tray::MouseButton::Right, tray::ButtonState::Released});
  EXPECT_EQ(shown, 1) << "presses and other buttons are ignored";
  tray::on_tray_icon_event(app.handle(), {tray::MouseButton::Left, tray::ButtonState::Released});
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(logs.has("sayloom_lib::tray", spdlog::level::info, "Tray: Left-click — show window"));
  // An unknown menu id is ignored without showing anything.
  tray::on_tray_menu_event(app.handle(), "nothing");
  EXPECT_EQ(shown, 2);
  // Only the log line is checked for quit; this fixture observes no exit.
  tray::on_tray_menu_event(app.handle(), "quit");
  EXPECT_TRUE(logs.has("sayloom_lib::tray", spdlog::level::info, "Tray: Quit"));
}

// A fake audio host with one default 48 kHz mono float device and fake desktop windows let the
// tray's toggle really start and stop capture.
TEST_F(ShellLogic, TrayToggleStartsThenStopsWithoutAnyPipelineRun) {
  auto host = std::make_shared<platform::FakeAudioHost>();
  platform::set_audio_host(host);
  host->set_default(host->add_device({"Desk mic", platform::StreamConfig{48000, 1, platform::SampleFormat::F32}}));
  auto windows = std::make_shared<testing_support::FakeWindows>();
  audio::capture::set_desktop_windows(windows);
  ASSERT_TRUE(tray::create_tray(app.handle()));

  // The toggle starts recording on another thread, so the test waits for the flag and the
  // recording tooltip.
  tray::on_tray_menu_event(app.handle(), "toggle");
  ASSERT_TRUE(wait_until([&] { return app.state().is_recording.load(); }));
  EXPECT_TRUE(wait_until([&] { return tray_backend->last_tooltip() == tray::kRecordingTooltip; }));

  // The second toggle stops; exactly one "recording-stopped" event follows, and none of the
  // transcription or pipeline events, since the tray toggle only records.
  tray::on_tray_menu_event(app.handle(), "toggle");
  ASSERT_TRUE(app.events().wait_for("recording-stopped", 5s));
  EXPECT_FALSE(app.state().is_recording.load());
  EXPECT_TRUE(wait_until([&] { return tray_backend->last_tooltip() == tray::idle_tooltip("Ctrl+Shift+Space"); }));
  EXPECT_EQ(app.events().named("recording-stopped").size(), 1u);
  for (const char* e : {"transcribing", "pipeline-complete", "pipeline-error", "processing-started"})
    EXPECT_TRUE(app.events().named(e).empty()) << e;

  // While a run is in flight the toggle starts nothing.
  app.state().pipeline_in_flight.store(true);
  // With a run marked in flight the toggle returns without recording. The flag is then cleared by
  // hand, and the fakes removed, so nothing leaks into later tests.
  tray::toggle_recording_task(app.handle());
  EXPECT_FALSE(app.state().is_recording.load());
  app.state().pipeline_in_flight.store(false);
  audio::capture::set_desktop_windows(nullptr);
  platform::set_audio_host(nullptr);
}

TEST_F(ShellLogic, PillMenuOffersItsItemsAndEachIdOpensItsView) {
  testing_support::LogCapture logs;
  // Without a pill window the menu is not shown at all.
  pill::pill_context_menu(app.handle());
  EXPECT_TRUE(pill_desktop->menu.empty()) << "no pill window, no menu";
  ASSERT_TRUE(pill::create_pill_window(app.handle()));
  pill::pill_context_menu(app.handle());
  ASSERT_EQ(pill_desktop->menu.size(), 5u);
  // The fourth entry, with an empty id and label, is the separator between Show and Quit.
  const std::pair<std::string, std::string> want[] = {{"pill_record", "Record"},
                                                      {"pill_settings", "Settings"},
                                                      {"pill_show", "Show Sayloom"},
                                                      {"", ""},
                                                      {"pill_quit", "Quit Sayloom"}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(pill_desktop->menu[i].id, want[i].first);
    EXPECT_EQ(pill_desktop->menu[i].label, want[i].second);
  }

  // Of these ids only pill_settings, pill_show and pill_record act. Each shows the main window and
  // opens a view, while "show" and an unknown id are ignored by this handler.
  for (const char* id : {"pill_settings", "pill_show", "pill_record", "show", "elsewhere"})
    shell::handle_menu_event(app.handle(), id);
  EXPECT_EQ(shown, 3);
  // Settings opens the settings view, and both Show and Record open the record view.
  EXPECT_EQ(views(), (std::vector<std::string>{"settings", "record", "record"}));
  shell::handle_menu_event(app.handle(), "pill_quit");
  EXPECT_TRUE(logs.has("sayloom_lib", spdlog::level::info, "Pill menu: Quit"));
}

// A real shell run is needed to see that the pill menu's choice travels to the shell's menu
// listeners.
TEST_F(ShellLogic, PillMenuChoiceReachesTheShellsMenuListeners) {
  std::vector<std::string> seen;
  shell::ShellBuilder b;
  // The builder shares the test app's state, so the pill code run in setup sees the same settings.
  b.managed_state = app.handle().state_ptr;
  b.menu_listeners.push_back([&](const shell::AppHandle&, const std::string& id) {
    seen.push_back(id);
    // The listener ends the shell's run loop, or run would not return and the test would hang.
    app.shell().exit(0);
  });
  b.setup = [&](const shell::AppHandle& h) -> Result<void> {
    pill_desktop->made = true;
    pill::pill_context_menu(h);
    // Marking the pill as made lets pill_context_menu open the fake menu. choose then plays the
    // user's pick.
    pill_desktop->choose("pill_settings");
    return {};
  };
  ASSERT_TRUE(app.shell().run(std::move(b), nullptr));
  EXPECT_EQ(seen, (std::vector<std::string>{"pill_settings"}));
}

TEST_F(ShellLogic, CloseHidesUntilAnUpdateInstallBegins) {
  // A close request only hides the window through the hide hook; hide_to_tray does the same.
  shell::on_main_window_close_requested(app.handle());
  EXPECT_EQ(hooks, (std::vector<std::string>{"hide"}));
  shell::hide_to_tray(app.handle());
  EXPECT_EQ(hooks.size(), 2u);
  // An unknown view name is not checked: the window is shown and the name is sent as is.
  shell::show_main_view(app.handle(), "no-such-view");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(views(), (std::vector<std::string>{"no-such-view"}));
}

// The scripted dialogs answer every consent question by closing it, so each claim task ends by
// logging that it declined.
TEST_F(ShellLogic, SecondLaunchStartsOneClaimPerClaimLinkAndShowsMain) {
  testing_support::LogCapture logs;
  auto dialogs = std::make_shared<testing_support::ScriptedDialogs>();  // every question closed
  testing_support::DialogsScope scope(dialogs);
  // Five args, four links: per the counts below, only two are taken as claim links, and the window
  // is shown once for the launch.
  shell::on_second_instance(app.handle(),
                            {"--silent", "sayloom://claim?token=t1", "SAYLOOM://claim?token=t2",
                             "sayloom://claim/?token=t3", "sayloom://other?token=t4"},
                            "/");
  EXPECT_EQ(shown, 1);
  // Both tasks are over once each has logged its refusal.
  ASSERT_TRUE(wait_until([&] { return count(logs, "[SingleInstance] Unsolicited claim declined") >= 2; }));
  EXPECT_TRUE(logs.has("sayloom_lib", spdlog::level::info, "[SingleInstance] Second instance launched with 5 arg(s)"));
  // Found twice means two claim tasks, matched by two consent questions.
  int found = 0;
  for (const auto& m : logs.messages()) found += m == "[SingleInstance] Found claim token in args";
  EXPECT_EQ(found, 2) << logs.dump();
  EXPECT_EQ(dialogs->asked().size(), 2u) << "one consent question per claim task";
}

// Warm deep-link events start one claim per claim link, but only after a listener is set and only
// for a payload that is an array of strings.
TEST_F(ShellLogic, DeepLinkEventStartsAWarmClaimPerLinkAndDropsBadPayloads) {
  testing_support::LogCapture logs;
  auto dialogs = std::make_shared<testing_support::ScriptedDialogs>();
  testing_support::DialogsScope scope(dialogs);
  // Sent before listen_for_links, so no handler is registered and no log appears.
  deep_link::deliver_new_url_event(nlohmann::json::array({"sayloom://claim?token=a"}));
  EXPECT_FALSE(logs.contains("[DeepLink] Warm start event received")) << "nobody listens yet";
  // Of the three events sent below, only the first holds two claim links, a and c; its https link
  // is skipped.
  deep_link::listen_for_links(app.handle());
  deep_link::deliver_new_url_event(nlohmann::json::array({"sayloom://claim?token=a", "https://x.test/claim?token=b",
                                                          "sayloom://claim?token=c"}));
  // A bare string is not an array. The event is logged as received but starts no claim.
  deep_link::deliver_new_url_event(nlohmann::json("sayloom://claim?token=d"));
  // An array with a non-string element is dropped as a whole, so link e starts no claim either.
  deep_link::deliver_new_url_event(nlohmann::json::array({"sayloom://claim?token=e", 5}));
  ASSERT_TRUE(wait_until([&] { return count(logs, "[DeepLink] Warm start \u2014 unsolicited claim declined") >= 2; }));
  int received = 0, found = 0;
  for (const auto& m : logs.messages()) {
    received += m == "[DeepLink] Warm start event received";
    found += m == "[DeepLink] Warm start — found claim token";
  }
  // Three receipts but two found tokens, matching the two claim links of the first array.
  EXPECT_EQ(received, 3);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(dialogs->asked().size(), 2u);
  // Unlike a second launch, a warm event does not show the main window.
  EXPECT_EQ(shown, 0) << "the event itself leaves the main window alone";
}

TEST(DeepLinkArgs, OnlyLinksOfOurSchemeAreLaunchLinks) {
  // Links are picked by scheme in any letter case, even without "//". Other schemes and the
  // cut-off "sayloo" are left out.
  EXPECT_EQ(deep_link::links_in({"--silent", "sayloom://claim?token=1", "Sayloom:x", "https://a", "sayloo"}),
            (std::vector<std::string>{"sayloom://claim?token=1", "Sayloom:x"}));
}

// Each case rewrites the stored position file and recreates the pill. It then checks that creation
// is followed by exactly one positioning call, a move to the stored spot or the default.
TEST_F(ShellLogic, PillOpensAtItsStoredPositionOrTheDefault) {
  struct Case {
    std::optional<std::string> file;
    std::string want;
  };
  // A missing file, a position off every monitor, or an object with a repeated key all fall back
  // to the default of -12, 460. Both the object form, in any key order, and the two-element array
  // form are read.
  const Case cases[] = {
      {std::nullopt, "default:-12,460"},
      {R"({"py":300,"px":700})", "move:700,300"},
      {"[10,20]", "move:10,20"},
      {R"({"px":5000,"py":300})", "default:-12,460"},  // off every monitor
      {R"({"px":1,"py":2,"px":3})", "default:-12,460"},
  };
  for (const auto& c : cases) {
    // The path is resolved inside the test app's folders; the file is removed first, so a case
    // without one really has none.
    const auto path = *pill::pill_position_path();
    std::filesystem::remove(path);
    if (c.file) std::ofstream(path) << *c.file;
    pill_desktop->calls.clear();
    ASSERT_TRUE(pill::create_pill_window(app.handle()));
    ASSERT_EQ(pill_desktop->calls.size(), 2u);
    EXPECT_EQ(pill_desktop->calls[0], "create:shown");
    EXPECT_EQ(pill_desktop->calls[1], c.want) << c.file.value_or("(no file)");
  }
  // With hide-when-idle on, the pill is created hidden.
  app.state().settings.with([](settings::AppSettings& s) { s.hide_pill_when_idle = true; });
  pill_desktop->calls.clear();
  ASSERT_TRUE(pill::create_pill_window(app.handle()));
  EXPECT_EQ(pill_desktop->calls[0], "create:hidden");

  // Saving writes compact JSON with px before py, the object form read back above.
  ASSERT_TRUE(pill::save_pill_position({-12, 460}));
  std::ifstream in(*pill::pill_position_path());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, R"({"px":-12,"py":460})");
}

// The guard brings back a hidden or minimized pill and moves an off-screen one to the default, but
// only while the pill should always be visible.
TEST_F(ShellLogic, GuardReshowsInAlwaysVisibleModeAndResetsOffScreen) {
  testing_support::LogCapture logs;
  pill_desktop->made = true;
  pill_desktop->shown = false;
  pill_desktop->minimized = true;
  // Hidden and minimized: it unminimizes, shows and raises, in that order, and logs both states.
  pill::guard_pill_window(app.handle());
  EXPECT_EQ(pill_desktop->calls, (std::vector<std::string>{"unminimize", "show", "top"}));
  EXPECT_TRUE(logs.has("sayloom_lib::pill", spdlog::level::info,
                       "[Pill] window hidden/minimized in always-visible mode (visible=false, minimized=true) — re-showing"));

  pill_desktop->calls.clear();
  // Now shown and on no monitor, it is only raised, then reset to the default position with a
  // warning.
  pill_desktop->pos = {-400, 100};
  pill::guard_pill_window(app.handle());
  EXPECT_EQ(pill_desktop->calls, (std::vector<std::string>{"top", "default:-12,460"}));
  EXPECT_TRUE(logs.has("sayloom_lib::pill", spdlog::level::warn,
                       "[Pill] window sits off every connected monitor (x=-400, y=100) — resetting to default position"));

  // With hide-when-idle on, a hidden pill is left as is, as hiding is then expected.
  app.state().settings.with([](settings::AppSettings& s) { s.hide_pill_when_idle = true; });
  pill_desktop->calls.clear();
  pill_desktop->shown = false;
  pill::guard_pill_window(app.handle());
  EXPECT_TRUE(pill_desktop->calls.empty()) << "the page hides the pill while idle";

  // Asking to show a pill that does not exist only logs a warning.
  pill_desktop->made = false;
  pill::set_pill_visible(app.handle(), true);
  EXPECT_TRUE(logs.has("sayloom_lib::pill", spdlog::level::warn, "[Pill] set_pill_visible(true) — no pill window"));
}
