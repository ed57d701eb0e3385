// The tray's real GtkMenu and the pill's pop-up menu in the real shell: each item does what its id
// says; closing the main window hides it until an update installation begins.
#include <gtest/gtest.h>

#include "pill/pill_window.hpp"
#include "platform/fake_audio_input.hpp"
#include "audio/capture.hpp"
#include "shell/gtk/gtk_desktop_seams.hpp"
#include "shell/gtk/gtk_tray.hpp"
#include "shell/main_window.hpp"
#include "shell_harness.hpp"
#include "support/fake_desktop.hpp"
#include "tray/tray.hpp"

using nlohmann::json;
using testing_support::ShellHarness;

namespace {

// Lists the menu's items in order, with "-" for each separator. Only the GList is freed; the item
// widgets stay owned by the menu.
std::vector<std::string> labels_of(GtkMenu* menu) {
  std::vector<std::string> out;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(l->data)) out.emplace_back("-");
    else out.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
  }
  g_list_free(items);
  return out;
}

// Activates every non-separator item whose label matches. With no match nothing happens, and if
// labels repeated, each matching item would be activated.
void activate(GtkMenu* menu, const std::string& label) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next)
    if (!GTK_IS_SEPARATOR_MENU_ITEM(l->data) && label == gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)))
      gtk_menu_item_activate(GTK_MENU_ITEM(l->data));
  g_list_free(items);
}

// Whether the main window is currently shown.
bool main_visible(ShellHarness& h) { return gtk_widget_get_visible(GTK_WIDGET(h.shell().window("main"))); }

// Collects the views the page reported, in report order. Reports with no view key are skipped.
std::vector<std::string> views_heard(const ShellHarness& h) {
  std::vector<std::string> out;
  for (const auto& r : h.reports)
    if (r.body.contains("view")) out.push_back(r.body["view"].get<std::string>());
  return out;
}

}  // namespace

TEST(ShellMenus, TrayMenuShowsTogglesWithoutAPipelineAndQuits) {
  SAYLOOM_REQUIRE_DISPLAY();
  // A fake audio host with one default device, mono at 48 kHz in float samples, so that Start
  // Recording has an input. Fake desktop windows are set for capture as well.
  auto host = std::make_shared<platform::FakeAudioHost>();
  platform::set_audio_host(host);
  host->set_default(host->add_device({"Desk mic", platform::StreamConfig{48000, 1, platform::SampleFormat::F32}}));
  audio::capture::set_desktop_windows(std::make_shared<testing_support::FakeWindows>());
  ShellHarness h;
  shell::gtk::install_desktop_seams(h.shell());
  h.expected_reports = 1000;
  struct Seen {
    std::vector<std::string> labels;
    bool shown_again = false, recording = false, stopped = false;
    std::string idle_icon, recording_icon;
  } seen;
  h.on_setup = [&](const shell::AppHandle& app) {
    ASSERT_TRUE(tray::create_tray(app));
    auto* backend = dynamic_cast<shell::gtk::GtkTray*>(tray::tray_backend().get());
    ASSERT_NE(backend, nullptr);
    GtkMenu* menu = backend->menu();
    ASSERT_NE(menu, nullptr);
    // The labels and the icon path are taken before any item is chosen, so the idle icon is the
    // one the tray starts with.
    seen.labels = labels_of(menu);
    seen.idle_icon = backend->icon_path();
    // The window is hidden first so that Show Sayloom has something to show again.
    gtk_widget_hide(GTK_WIDGET(h.shell().window("main")));
    activate(menu, "Show Sayloom");
    seen.shown_again = ShellHarness::pump_until([&] { return main_visible(h); });
    // The same item both starts and stops recording. Each wait also requires the tray icon path to
    // have changed to match the recording state.
    activate(menu, "Start Recording");
    seen.recording = ShellHarness::pump_until([&] {
      return app.state().is_recording.load() && backend->icon_path() != seen.idle_icon;
    });
    seen.recording_icon = backend->icon_path();
    activate(menu, "Start Recording");
    seen.stopped = ShellHarness::pump_until([&] {
      return !app.state().is_recording.load() && backend->icon_path() == seen.idle_icon;
    });
    // Pumps for 200 ms after the stop, before Quit ends the loop.
    ShellHarness::pump(std::chrono::milliseconds(200));
    activate(menu, "Quit Sayloom");  // ends the loop with status 0
  };
  h.run(h.test_context({{"main", "views.html"}}));
  // The global audio host and desktop windows are reset so that later tests start without these
  // fakes.
  audio::capture::set_desktop_windows(nullptr);
  platform::set_audio_host(nullptr);
  EXPECT_FALSE(h.timed_out);
  EXPECT_EQ(h.shell().exit_status(), 0);
  EXPECT_EQ(seen.labels, (std::vector<std::string>{"Show Sayloom", "Start Recording", "Quit Sayloom"}));
  EXPECT_TRUE(seen.shown_again);
  EXPECT_TRUE(seen.recording);
  EXPECT_TRUE(seen.stopped);
  EXPECT_TRUE(std::filesystem::exists(seen.idle_icon)) << seen.idle_icon;
  EXPECT_TRUE(std::filesystem::exists(seen.recording_icon)) << seen.recording_icon;
  EXPECT_NE(seen.idle_icon, seen.recording_icon);
  // Only the pill's menu reports views, so the tray's items must leave the list empty.
  EXPECT_TRUE(views_heard(h).empty()) << "the tray opens no view";
}

TEST(ShellMenus, PillMenuPopsUpWithItsItemsAndOpensTheChosenView) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  shell::gtk::install_desktop_seams(h.shell());
  h.expected_reports = 1000;
  std::vector<std::string> labels;
  bool popped = false;
  h.on_setup = [&](const shell::AppHandle& app) {
    ASSERT_TRUE(pill::create_pill_window(app));
    // The main page's first report shows that it is listening before any menu item is chosen.
    ASSERT_TRUE(ShellHarness::pump_until([&] { return !h.reports.empty(); })) << "the main page listens";
    auto menu_of_pill = [&]() -> GtkMenu* {
      // The pop-up menu is found through its attach widget, the pill window. Once the menu is
      // detached the lookup returns null.
      GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(h.shell().window("pill")));
      GtkMenu* m = menus ? GTK_MENU(menus->data) : nullptr;
      return m;
    };
    const std::pair<const char*, const char*> choices[] = {{"Settings", "settings"}, {"Show Sayloom", "record"}};
    for (const auto& [label, view] : choices) {
      // Main is hidden before each choice, so the wait below also shows that the choice brought it
      // back.
      gtk_widget_hide(GTK_WIDGET(h.shell().window("main")));
      pill::pill_context_menu(app);
      ASSERT_TRUE(ShellHarness::pump_until([&] {
        GtkMenu* m = menu_of_pill();
        return m && gtk_widget_get_visible(GTK_WIDGET(m));
      }));
      popped = true;
      labels = labels_of(menu_of_pill());
      activate(menu_of_pill(), label);
      // Counted after activation. The page's report is expected to add one view to the list.
      const std::size_t before = views_heard(h).size();
      ASSERT_TRUE(ShellHarness::pump_until([&] { return views_heard(h).size() > before && main_visible(h); }))
          << label;
      gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu_of_pill()));  // as GTK does after a choice
      // The next iteration pops the menu up again, which needs the previous menu to be gone.
      ASSERT_TRUE(ShellHarness::pump_until([&] { return menu_of_pill() == nullptr; })) << "the menu goes away";
    }
    h.shell().exit(0);
  };
  h.run(h.test_context({{"main", "views.html"}}));
  EXPECT_FALSE(h.timed_out);
  EXPECT_TRUE(popped);
  // labels holds the items of the last menu that popped up.
  EXPECT_EQ(labels, (std::vector<std::string>{"Record", "Settings", "Show Sayloom", "-", "Quit Sayloom"}));
  EXPECT_EQ(views_heard(h), (std::vector<std::string>{"settings", "record"}));
}

TEST(ShellMainWindowClose, ClosingHidesUntilAnUpdateInstallBeginsThenEndsWithZero) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  shell::gtk::install_desktop_seams(h.shell());
  h.expected_reports = 1000;
  bool installed = false, hidden = false, still_running = false;
  h.on_setup = [&](const shell::AppHandle& app) {
    // Installs the handler that hides the main window on close until an update installation
    // begins.
    installed = shell::install_main_window_handler(app);
    GtkWindow* main = h.shell().window("main");
    ShellHarness::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main)); });
    gtk_window_close(main);
    hidden = ShellHarness::pump_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(main)); });
    // A main loop level above zero shows that the loop is still running after the close.
    still_running = gtk_main_level() > 0;
    shell::show_main_window(app);
    ShellHarness::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main)); });
    json answer;
    // The reply callback stores the reply's value, or json "error" if it holds none.
    shell::CommandCall call{"main", "begin_update_install", json::object(), [&](auto a) { answer = a.value_or(json("error")); }};
    shell::invoke_handler(app, std::move(call));
    gtk_window_close(main);  // now ends the loop
  };
  h.run(h.test_context({{"main", "views.html"}}));
  EXPECT_FALSE(h.timed_out) << "closing after begin_update_install did not end the application";
  EXPECT_TRUE(installed);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(still_running);
  EXPECT_EQ(h.shell().exit_status(), 0);
}
