/*
 * Tests the main window in the real GTK shell on an X display. The tests cover its configured
 * size, position, minimum size and drawing, and the window class and icon set that X holds for the
 * main and pill windows. They also cover reloading the page after the web process is killed, and
 * the built binary's exit when no display is set. Each shell test builds a ShellHarness and runs
 * the application's generated context. Callbacks on the GTK loop record what they see into local
 * state, and the assertions read that state once the loop has ended.
 */
#include <gtest/gtest.h>

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <signal.h>
#include <sys/wait.h>

#include "paste/paste.hpp"
#include "pill/pill_window.hpp"
#include "shell/gtk/gtk_desktop_seams.hpp"
#include "shell_harness.hpp"
#include "support/log_capture.hpp"
#include "support/web_processes.hpp"
#include "tray/tray.hpp"
#include "x11_probe.hpp"

using testing_support::ShellHarness;
namespace fs = std::filesystem;

// The application's own configuration and pages: the main window opens undecorated at 900 x 780,
// centred, cannot be made smaller than 700 x 585, and shows its page; a screenshot is kept.
TEST(ShellMainWindow, OpensAsConfiguredAndShowsThePage) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  auto ctx = config::generate_context();
  ASSERT_EQ(ctx->windows.size(), 1u);
  // Filled in by callbacks on the GTK loop and read only after run returns. decorated starts as
  // true so that a callback that never ran fails the check.
  struct Seen {
    int w = 0, h = 0, x = 0, y = 0, shrunk_w = 0, shrunk_h = 0;
    bool decorated = true, loaded = false;
    std::set<guint32> colours;
  } seen;
  shell::ShellBuilder b;
  // The shell is run from a hand-filled builder whose setup hooks the web view's load signal and
  // sets the overall time limit.
  b.managed_state = h.app.handle().state_ptr;
  b.invoke_handler = shell::invoke_handler;
  guint limit = 0;
  b.setup = [&](const shell::AppHandle&) -> Result<void> {
    WebKitWebView* view = h.shell().web_view("main");
    struct Ctx {
      ShellHarness* h;
      Seen* seen;
    };
    // The signal and timeout callbacks are captureless lambdas turned into plain function
    // pointers, so they reach the harness and Seen through this static, which is assigned anew on
    // each run.
    static Ctx c;
    c = {&h, &seen};
    // The unary plus turns the captureless lambda into a function pointer that G_CALLBACK can
    // cast.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                       if (e != WEBKIT_LOAD_FINISHED) return;
                       c.seen->loaded = true;
                       // Sampled until the page has painted: a loaded machine can take seconds.
                       g_timeout_add(250, [](gpointer) -> gboolean {
                         // Counts samples across every call of this callback. This caps sampling
                         // at 60 tries, about 15 seconds at 250 ms apart.
                         static int tries = 0;
                         GtkWindow* win = c.h->shell().window("main");
                         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
                         gtk_window_get_size(win, &c.seen->w, &c.seen->h);
                         gdk_window_get_origin(gdk, &c.seen->x, &c.seen->y);
                         c.seen->decorated = gtk_window_get_decorated(win);
                         // Copies the window's current pixels at the size just read, so the
                         // screenshot and the colour count cover the whole window.
                         GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, c.seen->w, c.seen->h);
                         c.seen->colours.clear();
                         if (shot) {
                           const char* dir = std::getenv("SAYLOOM_TEST_ARTIFACTS");
                           fs::path out = fs::path(dir ? dir : ".") / "main-window.png";
                           gdk_pixbuf_save(shot, out.c_str(), "png", nullptr, nullptr);
                           const int stride = gdk_pixbuf_get_rowstride(shot), ch = gdk_pixbuf_get_n_channels(shot);
                           const guchar* px = gdk_pixbuf_get_pixels(shot);
                           for (int y = 0; y < c.seen->h; ++y)
                             for (int x = 0; x < c.seen->w; ++x) {
                               const guchar* p = px + y * stride + x * ch;
                               // Packs the first three channels as 0xRRGGBB and ignores any alpha.
                               // For example, red 255, green 128, blue 0 gives 0xFF8000.
                               c.seen->colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
                             }
                           g_object_unref(shot);
                         }
                         // Twenty or fewer distinct colours is taken to mean the page has not
                         // painted yet. Sampling goes on until more colours appear or the 60th try
                         // is reached.
                         if (c.seen->colours.size() <= 20u && ++tries < 60) return G_SOURCE_CONTINUE;
                         // Asks for a size below the minimum. After 700 ms the actual size shows
                         // whether the minimum held, and the loop then ends with status 0.
                         gtk_window_resize(win, 300, 200);
                         g_timeout_add(700, [](gpointer) -> gboolean {
                           gtk_window_get_size(c.h->shell().window("main"), &c.seen->shrunk_w, &c.seen->shrunk_h);
                           c.h->shell().exit(0);
                           return G_SOURCE_REMOVE;
                         }, nullptr);
                         return G_SOURCE_REMOVE;
                       }, nullptr);
                     }),
                     nullptr);
    // Ends the loop with status 1 if nothing else has ended it within 30 seconds.
    limit = g_timeout_add_seconds(30, [](gpointer) -> gboolean {
      c.h->shell().exit(1);
      return G_SOURCE_REMOVE;
    }, nullptr);
    return {};
  };
  ASSERT_TRUE(h.shell().run(std::move(b), ctx).has_value());
  EXPECT_EQ(h.shell().exit_status(), 0) << "timed out";
  // Later tests' loops must not run this one's time limit.
  if (h.shell().exit_status() == 0) g_source_remove(limit);
  EXPECT_TRUE(seen.loaded);
  EXPECT_EQ(seen.w, 900);
  EXPECT_EQ(seen.h, 780);
  EXPECT_FALSE(seen.decorated);
  // Centred on the 1600 x 1000 screen of the test run.
  GdkRectangle area{};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
  const int sw = area.width, sh = area.height;
  // Each axis allows 40 px either way. On a 1600 x 1000 screen the expected origin is (350, 110).
  EXPECT_NEAR(seen.x, (sw - 900) / 2, 40);
  EXPECT_NEAR(seen.y, (sh - 780) / 2, 40);
  // The resize to 300 x 200 has to be held at the configured minimum or above.
  EXPECT_GE(seen.shrunk_w, 700);
  EXPECT_GE(seen.shrunk_h, 585);
  EXPECT_GT(seen.colours.size(), 20u) << "the page drew something";
}

// Every window carries the class that the desktop entry names as its StartupWMClass and the
// entry's icon set (the sizes an X property holds), so that task bars and window switchers show Sayloom's name and emblem. The
// icons as the X server holds them are kept as window-icon-<size>.png.
TEST(ShellMainWindow, WindowsCarryTheEntrysClassAndIconSet) {
  SAYLOOM_REQUIRE_DISPLAY();
  testing_support::X11Probe x;
  ASSERT_TRUE(x.ok());
  ShellHarness h;
  shell::gtk::install_desktop_seams(h.shell());
  struct Seen {
    std::string wm_class;
    std::vector<testing_support::X11Probe::Icon> icons;
  };
  std::map<std::string, Seen> seen;
  // Creates the pill window. Then, for the main and pill windows, it reads the X class and icons
  // by each window's X id.
  h.on_setup = [&](const shell::AppHandle& app) {
    ASSERT_TRUE(pill::create_pill_window(app));
    for (const char* label : {"main", "pill"}) {
      GtkWindow* w = h.shell().window(label);
      ASSERT_NE(w, nullptr) << label;
      const Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w)));
      // The icon property can reach the server after the window exists, so the loop is pumped
      // until the property is no longer empty.
      ShellHarness::pump_until([&] { return !x.wm_icons(xid).empty(); });
      seen[label] = {x.wm_class(xid), x.wm_icons(xid)};
    }
    h.shell().exit(0);
  };
  h.run(config::generate_context());
  ASSERT_FALSE(h.timed_out);

  // The install script's text is searched for the class as a whole StartupWMClass line.
  std::ifstream script(fs::path(SAYLOOM_SOURCE_DIR) / "scripts/lib/install-desktop-entry.sh");
  const std::string entry_script((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
  const char* dir = std::getenv("SAYLOOM_TEST_ARTIFACTS");
  for (const auto& [label, s] : seen) {
    SCOPED_TRACE(label);
    EXPECT_EQ(s.wm_class, "Sayloom");
    EXPECT_TRUE(paste::prefers_type_out_for(s.wm_class, "sayloom")) << "typed keys for our own windows";
    EXPECT_NE(entry_script.find("\nStartupWMClass=" + s.wm_class + "\n"), std::string::npos)
        << "the desktop entry names the windows' class";
    // The entry's sizes that an X property can hold (up to 256 x 256), in the set's order.
    std::vector<int> sizes;
    for (const auto& icon : tray::app_icon_sizes())
      if (icon.size <= 256) sizes.push_back(icon.size);
    // Only 32, 128 and 256 fit an X icon property, and the window's icons must come in that same
    // order.
    ASSERT_EQ(sizes, (std::vector<int>{32, 128, 256}));
    ASSERT_EQ(s.icons.size(), sizes.size());
    for (std::size_t i = 0; i < s.icons.size(); ++i) {
      const auto& icon = s.icons[i];
      const int size = sizes[i];
      ASSERT_EQ(icon.width, static_cast<unsigned long>(size));
      ASSERT_EQ(icon.height, static_cast<unsigned long>(size));
      // The entry's emblem, pixel for pixel (RGBA there, ARGB here).
      const tray::TrayImage want = tray::draw_emblem(size, false);
      std::vector<guchar> rgba(icon.argb.size() * 4);
      std::size_t differing = 0;
      for (std::size_t p = 0; p < icon.argb.size(); ++p) {
        const unsigned long v = icon.argb[p];
        // Splits each ARGB word into R, G, B, A bytes, and each cast keeps the low byte of its
        // shift. For example, 0x80FF4020 gives 0xFF, 0x40, 0x20, 0x80.
        const guchar px[4] = {static_cast<guchar>(v >> 16), static_cast<guchar>(v >> 8), static_cast<guchar>(v),
                              static_cast<guchar>(v >> 24)};
        std::copy(px, px + 4, rgba.begin() + static_cast<std::ptrdiff_t>(p * 4));
        // Counts the pixels whose four bytes differ from the drawn emblem at the same offset.
        differing += !std::equal(px, px + 4, want.rgba.begin() + static_cast<std::ptrdiff_t>(p * 4));
      }
      EXPECT_EQ(differing, 0u) << size << " px";
      if (label == "main") {
        // Only the main window's icons are saved. The pixbuf borrows rgba without a destroy
        // function and is released while rgba is still alive.
        GdkPixbuf* pb = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4,
                                                 nullptr, nullptr);
        const auto out = fs::path(dir ? dir : ".") / ("window-icon-" + std::to_string(size) + ".png");
        gdk_pixbuf_save(pb, out.c_str(), "png", nullptr, nullptr);
        g_object_unref(pb);
      }
    }
  }
  EXPECT_EQ(seen.size(), 2u);
}

// When the main window's web process dies, the page is loaded again in a new one and talks to the
// backend as before; after three crashes within a minute a fourth is left alone (logged), so a page
// that brings its process down at once does not restart processes without end.
TEST(ShellMainWindow, APageWhoseWebProcessCrashedIsLoadedAgain) {
  SAYLOOM_REQUIRE_DISPLAY();
  testing_support::LogCapture logs;
  ShellHarness h;
  // Set high so that reports alone never end the run; on_report ends it after the fourth kill.
  h.expected_reports = 1000;
  std::vector<pid_t> killed;
  h.run_on_main_page(R"JS(window.__SAYLOOM__.invoke("test_report", { loaded: true });)JS");
  // Each report marks a fresh load of the page. The single web process serving it must not be one
  // already killed. It is recorded and then killed, which should make the shell load the page
  // again.
  h.on_report = [&](const testing_support::Report&) {
    const auto processes = testing_support::own_web_processes();
    ASSERT_EQ(processes.size(), 1u) << "one window, one web process";
    EXPECT_EQ(std::count(killed.begin(), killed.end(), processes[0]), 0) << "a new process serves the reload";
    killed.push_back(processes[0]);
    ASSERT_EQ(kill(processes[0], SIGKILL), 0);
    // The fourth kill falls within a minute of the first three, so no reload follows. The test
    // waits for the log line saying so and then ends with status 0.
    if (killed.size() < 4) return;
    ShellHarness::pump_until([&] { return logs.contains("crashed again; the page is not loaded again"); });
    h.shell().exit(0);
  };
  h.run(config::generate_context(), std::chrono::seconds(120));
  ASSERT_FALSE(h.timed_out) << logs.dump();
  EXPECT_EQ(h.reports.size(), 4u) << "the first load and three reloads";
  EXPECT_TRUE(logs.has("sayloom_lib::shell", spdlog::level::err,
                       "The main window's web process crashed; loading the page again"))
      << logs.dump();
  EXPECT_TRUE(logs.contains("The main window's web process crashed again; the page is not loaded again"))
      << logs.dump();
}

TEST(ShellMainWindow, WithoutADisplayTheApplicationSaysSoAndFails) {
  // Runs the built binary with both display variables removed and merges stderr into the captured
  // output.
  const std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + SAYLOOM_BUILD_DIR + "/sayloom 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = ::pclose(p);
  // A crash would end the process by a signal. A plain exit with code 1 and the message in the
  // output is what the test expects.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << out;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(out.find("no display available"), std::string::npos) << out;
}
