// The pill window in the real shell under the test run's X server and window manager: its
// visual, stacking and focus, the click-through input shape as the cursor moves, a click that
// falls through to the window below, its stored position, and a screenshot over another window.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "pill/pill_desktop.hpp"
#include "pill/pill_window.hpp"
#include "shell/gtk/gtk_desktop_seams.hpp"
#include "shell_harness.hpp"
#include "support/receiver_window.hpp"
#include "x11_probe.hpp"

extern char** environ;

using testing_support::ShellHarness;
using testing_support::X11Probe;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<shell::AppContext> pill_context() {
  auto ctx = std::make_shared<shell::AppContext>(*config::generate_context(config::build_inputs()));
  ctx->windows.clear();  // the pill is opened by its own module, as at start-up
  return ctx;
}

GtkWindow* pill_window(ShellHarness& h) { return h.shell().window("pill"); }

Window pill_xid(ShellHarness& h) {
  GtkWindow* w = pill_window(h);
  GdkWindow* g = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
  return g ? gdk_x11_window_get_xid(g) : 0;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A compositing manager for the screenshot, so that the pill's transparent pixels show what is
// below; stopped when the test ends.
class Compositor {
public:
  Compositor() {
    char* argv[] = {const_cast<char*>("xcompmgr"), nullptr};
    if (posix_spawnp(&pid_, "xcompmgr", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Compositor() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }

private:
  pid_t pid_ = -1;
};

bool has_composite_manager() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

guint32 pixel_at(GdkPixbuf* shot, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
  return (p[0] << 16) | (p[1] << 8) | p[2];
}

}  // namespace

TEST(ShellPillWindow, TransparentOnTopUnfocusedAndClicksPassOutsideTheCapsule) {
  SAYLOOM_REQUIRE_DISPLAY();
  X11Probe x;
  ASSERT_TRUE(x.ok());
  Compositor compositor;
  static constexpr int kX = 1100, kY = 600;  // where the pill is put, over the catcher
  constexpr unsigned long kCatcherColour = 0x2E7D32;
  const Window catcher = x.open_catcher(kX - 50, kY - 40, 420, 200, kCatcherColour);
  testing_support::ReceiverWindow receiver;  // takes the focus, and must keep it
  ASSERT_TRUE(receiver.ready());

  ShellHarness h;
  shell::gtk::install_desktop_seams(h.shell());
  h.expected_reports = 1000;
  struct Seen {
    int depth = 0;
    std::vector<std::string> state;
    int pill_index = -1, catcher_index = -1;
    Window active_after_map = 0;
    std::vector<XRectangle> inside, outside;
    pill::PillHitRect rect;
    int presses_outside = -1, presses_inside = -1;
    std::optional<guint32> around, capsule;
    bool label_fits = false;
  } seen;
  h.on_setup = [&](const shell::AppHandle& app) {
    auto done = [&](int status) { h.shell().exit(status); };
    ASSERT_TRUE(pill::create_pill_window(app)) << "the pill window was not built";
    const Window xid = pill_xid(h);
    ASSERT_NE(xid, 0u);
    // The window manager has taken it when it carries its "above" state.
    auto managed = [&] {
      seen.state = x.wm_state(xid);
      return std::find(seen.state.begin(), seen.state.end(), "_NET_WM_STATE_ABOVE") != seen.state.end();
    };
    if (!ShellHarness::pump_until(managed)) return done(2);
    seen.active_after_map = x.active_window();
    seen.depth = gdk_visual_get_depth(gdk_window_get_visual(gtk_widget_get_window(GTK_WIDGET(pill_window(h)))));
    // The page reports its idle capsule (the wordmark, 140 px wide).
    if (!ShellHarness::pump_until([] { return pill::pill_hit_rect().w == 140; })) return done(3);
    seen.rect = pill::pill_hit_rect();
    pill::pill_desktop()->move_to_physical({kX, kY});
    if (!ShellHarness::pump_until([] {
          auto p = pill::pill_desktop()->outer_position();
          return p && p->px == kX && p->py == kY;
        }))
      return done(4);
    if (!ShellHarness::pump_until([&] { return x.catcher_mapped(); })) return done(5);
    seen.pill_index = x.stacking_index(x.top_of(xid));
    seen.catcher_index = x.stacking_index(x.top_of(catcher));

    const int cx = static_cast<int>(kX + seen.rect.x + seen.rect.w / 2), cy = static_cast<int>(kY + seen.rect.y + 16);
    x.move_pointer(cx, cy);
    // A window without a shape reads as one rectangle too: the whole window.
    ShellHarness::pump_until([&] {
      const auto shape = x.input_shape(xid);
      return shape.size() == 1 && shape[0].width == static_cast<unsigned short>(seen.rect.w);
    });
    seen.inside = x.input_shape(xid);
    x.move_pointer(kX + 20, kY + 60);
    ShellHarness::pump_until([&] { return x.input_shape(xid).empty(); });
    seen.outside = x.input_shape(xid);
    // Below the transparent part the click reaches the catcher.
    x.click();
    ShellHarness::pump_until([&] { return x.catcher_presses() >= 1; }, std::chrono::seconds(5));
    seen.presses_outside = x.catcher_presses();

    if (compositor.running() && ShellHarness::pump_until(has_composite_manager, std::chrono::seconds(5))) {
      ShellHarness::pump(std::chrono::milliseconds(800));  // a few frames of the compositor
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), kX - 50, kY - 40, 420, 200);
      if (shot) {
        const char* dir = std::getenv("SAYLOOM_TEST_ARTIFACTS");
        gdk_pixbuf_save(shot, (fs::path(dir ? dir : ".") / "pill-over-window.png").c_str(), "png", nullptr, nullptr);
        seen.around = pixel_at(shot, 50 + 10, 40 + 70);  // the window's transparent lower-left
        seen.capsule = pixel_at(shot, static_cast<int>(50 + seen.rect.x + seen.rect.w / 2), 40 + 24);
        g_object_unref(shot);
      }
      // The longest error label in the real shell, with this desktop's fonts: read whole.
      app.emit("paste-target-gone", nullptr);
      if (ShellHarness::pump_until([] { return pill::pill_hit_rect().w == 240; })) {
        WebKitWebView* view = h.shell().web_view("pill");
        const char* probe =
            "(() => { const l = document.querySelector('[data-testid=pill-error-label]');"
            " return l ? l.scrollWidth <= l.clientWidth : false; })()";
        ShellHarness::pump_until([&] {
          // The answer lands in a slot of its own, which outlives a wait that gave up.
          auto answer = std::make_shared<std::optional<bool>>();
          webkit_web_view_evaluate_javascript(
              view, probe, -1, nullptr, nullptr, nullptr,
              [](GObject* v, GAsyncResult* r, gpointer data) {
                std::unique_ptr<std::shared_ptr<std::optional<bool>>> slot(
                    static_cast<std::shared_ptr<std::optional<bool>>*>(data));
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(v), r, nullptr);
                **slot = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
                if (value) g_object_unref(value);
              },
              new std::shared_ptr<std::optional<bool>>(answer));
          ShellHarness::pump_until([&] { return answer->has_value(); }, std::chrono::seconds(5));
          seen.label_fits = answer->value_or(false);
          return seen.label_fits;
        });
        ShellHarness::pump(std::chrono::milliseconds(400));  // the notice's fade-in
        if (GdkPixbuf* err = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), kX - 50, kY - 40, 420, 200)) {
          const char* dir = std::getenv("SAYLOOM_TEST_ARTIFACTS");
          gdk_pixbuf_save(err, (fs::path(dir ? dir : ".") / "pill-error-over-window.png").c_str(), "png", nullptr,
                          nullptr);
          g_object_unref(err);
        }
      }
    }
    done(0);
  };
  h.run(pill_context(), std::chrono::seconds(60));
  ASSERT_EQ(h.shell().exit_status(), 0) << "step that failed: " << h.shell().exit_status();
  EXPECT_EQ(seen.depth, 32) << "an RGBA visual";
  EXPECT_NE(std::find(seen.state.begin(), seen.state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), seen.state.end());
  EXPECT_NE(std::find(seen.state.begin(), seen.state.end(), "_NET_WM_STATE_SKIP_PAGER"), seen.state.end());
  EXPECT_GT(seen.pill_index, seen.catcher_index) << "the pill is stacked above the other window";
  EXPECT_EQ(seen.active_after_map, receiver.window()) << "the receiver keeps the focus";
  ASSERT_EQ(seen.inside.size(), 1u) << "the cursor on the capsule makes it clickable";
  EXPECT_EQ(seen.inside[0].x, static_cast<short>(seen.rect.x));
  EXPECT_EQ(seen.inside[0].y, static_cast<short>(seen.rect.y));
  EXPECT_EQ(seen.inside[0].width, static_cast<unsigned short>(seen.rect.w));
  EXPECT_EQ(seen.inside[0].height, static_cast<unsigned short>(seen.rect.h));
  EXPECT_TRUE(seen.outside.empty()) << "away from the capsule every click passes through";
  EXPECT_EQ(seen.presses_outside, 1);
  if (seen.around) {
    EXPECT_EQ(*seen.around, kCatcherColour) << "around the capsule the window below shows through";
    EXPECT_NE(*seen.capsule, kCatcherColour) << "the capsule itself is drawn";
    EXPECT_TRUE(seen.label_fits) << "the error label is read whole";
  } else if (std::getenv("SAYLOOM_REQUIRE_SERVICES")) {
    ADD_FAILURE() << "no compositing manager (xcompmgr) for the screenshot";
  }
}

// The cursor rests on the idle capsule while it grows into an error notice: the notice's new part
// takes clicks too, so a press on its dismiss button reaches the pill, not the window below.
TEST(ShellPillWindow, ACapsuleGrowingUnderTheCursorTakesClicksOnItsNewPart) {
  SAYLOOM_REQUIRE_DISPLAY();
  X11Probe x;
  ASSERT_TRUE(x.ok());
  Compositor compositor;
  static constexpr int kX = 1100, kY = 600;
  x.open_catcher(kX - 50, kY - 40, 420, 200, 0x2E7D32);
  ShellHarness h;
  shell::gtk::install_desktop_seams(h.shell());
  h.expected_reports = 1000;
  struct Seen {
    pill::PillHitRect idle, grown;
    std::vector<XRectangle> on_idle, on_grown;
    bool pill_took = false;
    int presses = -1;
  } seen;
  auto single_width = [&](Window xid) {
    auto shape = x.input_shape(xid);
    return shape.size() == 1 ? static_cast<int>(shape[0].width) : -1;
  };
  h.on_setup = [&](const shell::AppHandle& app) {
    auto done = [&](int status) { h.shell().exit(status); };
    ASSERT_TRUE(pill::create_pill_window(app)) << "the pill window was not built";
    const Window xid = pill_xid(h);
    ASSERT_NE(xid, 0u);
    if (!ShellHarness::pump_until([] { return pill::pill_hit_rect().w == 140; })) return done(2);
    seen.idle = pill::pill_hit_rect();
    pill::pill_desktop()->move_to_physical({kX, kY});
    if (!ShellHarness::pump_until([] {
          auto p = pill::pill_desktop()->outer_position();
          return p && p->px == kX && p->py == kY;
        }))
      return done(3);
    if (!ShellHarness::pump_until([&] { return x.catcher_mapped(); })) return done(4);

    x.move_pointer(static_cast<int>(kX + seen.idle.x + seen.idle.w / 2), static_cast<int>(kY + seen.idle.y + 16));
    if (!ShellHarness::pump_until([&] { return single_width(xid) == static_cast<int>(seen.idle.w); })) return done(5);
    seen.on_idle = x.input_shape(xid);
    app.emit("paste-target-gone", nullptr);
    if (!ShellHarness::pump_until([] { return pill::pill_hit_rect().w == 240; })) return done(6);
    seen.grown = pill::pill_hit_rect();
    ShellHarness::pump_until([&] { return single_width(xid) == static_cast<int>(seen.grown.w); });
    seen.on_grown = x.input_shape(xid);

    // The dismiss button: the notice's last 28 pixels, beyond the idle capsule's right edge.
    x.move_pointer(static_cast<int>(kX + seen.grown.x + seen.grown.w - 14), static_cast<int>(kY + seen.grown.y + 16));
    ShellHarness::pump(std::chrono::milliseconds(400));  // the notice's fade-in, for the screenshot
    if (GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), kX - 50, kY - 40, 420, 200)) {
      const char* dir = std::getenv("SAYLOOM_TEST_ARTIFACTS");
      gdk_pixbuf_save(shot, (fs::path(dir ? dir : ".") / "pill-error-under-cursor.png").c_str(), "png", nullptr,
                      nullptr);
      g_object_unref(shot);
    }
    // The press lands on the pill's page or falls through to the catcher; wait for either.
    g_signal_connect(h.shell().web_view("pill"), "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer took) -> gboolean {
                       *static_cast<bool*>(took) = true;
                       return FALSE;
                     }),
                     &seen.pill_took);
    x.click();
    ShellHarness::pump_until([&] { return seen.pill_took || x.catcher_presses() > 0; });
    seen.presses = x.catcher_presses();
    done(0);
  };
  h.run(pill_context(), std::chrono::seconds(60));
  ASSERT_EQ(h.shell().exit_status(), 0) << "step that failed: " << h.shell().exit_status();
  ASSERT_EQ(seen.on_idle.size(), 1u);
  EXPECT_EQ(seen.on_idle[0].width, static_cast<unsigned short>(seen.idle.w));
  ASSERT_EQ(seen.on_grown.size(), 1u) << "the grown capsule under the cursor takes clicks";
  EXPECT_EQ(seen.on_grown[0].x, static_cast<short>(seen.grown.x));
  EXPECT_EQ(seen.on_grown[0].width, static_cast<unsigned short>(seen.grown.w))
      << "the input shape follows the capsule that grew under the cursor";
  EXPECT_TRUE(seen.pill_took) << "the dismiss button's press reached the pill";
  EXPECT_EQ(seen.presses, 0) << "nothing fell through to the window below";
}

// The pill lives as long as the application: a close request through the window manager is
// refused, the window stays shown and the main loop goes on.
TEST(ShellPillWindow, ACloseRequestThroughTheWindowManagerIsRefused) {
  SAYLOOM_REQUIRE_DISPLAY();
  X11Probe x;
  ASSERT_TRUE(x.ok());
  ShellHarness h;
  shell::gtk::install_desktop_seams(h.shell());
  h.expected_reports = 1000;
  struct Seen {
    bool asked = false, marker = false, limit_hit = false, loop_went_on = false, still_shown = false;
  } seen;
  h.on_setup = [&](const shell::AppHandle& app) {
    auto done = [&](int status) { h.shell().exit(status); };
    ASSERT_TRUE(pill::create_pill_window(app)) << "the pill window was not built";
    const Window xid = pill_xid(h);
    ASSERT_NE(xid, 0u);
    if (!ShellHarness::pump_until([&] {
          const auto state = x.wm_state(xid);
          return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
        }))
      return done(2);
    // "event" comes before "delete-event" and its handlers. The marker it queues runs after
    // whatever the close request queues, so ending the application would end the loop first.
    g_signal_connect(pill_window(h), "event", G_CALLBACK(+[](GtkWidget*, GdkEvent* e, gpointer data) -> gboolean {
                       if (e->type != GDK_DELETE) return FALSE;
                       static_cast<Seen*>(data)->asked = true;
                       g_idle_add(+[](gpointer data) -> gboolean {
                         static_cast<Seen*>(data)->marker = true;
                         gtk_main_quit();
                         return G_SOURCE_REMOVE;
                       }, data);
                       return FALSE;
                     }),
                     &seen);
    const guint limit = g_timeout_add_seconds(10, +[](gpointer data) -> gboolean {
      static_cast<Seen*>(data)->limit_hit = true;
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, &seen);
    x.request_close(xid);
    gtk_main();  // a loop of its own: until the marker, the end of the application, or the limit
    if (!seen.limit_hit) g_source_remove(limit);
    seen.loop_went_on = seen.marker;
    seen.still_shown = pill_window(h) && gtk_widget_get_visible(GTK_WIDGET(pill_window(h)));
    done(0);
  };
  h.run(pill_context(), std::chrono::seconds(60));
  ASSERT_EQ(h.shell().exit_status(), 0) << "step that failed: " << h.shell().exit_status();
  EXPECT_TRUE(seen.asked) << "the window manager passed the close request on";
  EXPECT_TRUE(seen.loop_went_on) << "closing the pill ended the application";
  EXPECT_TRUE(seen.still_shown);
}

// Where the pill was dragged survives a restart; a stored position off every monitor is not
// restored, and the default position that replaces it is stored instead.
TEST(ShellPillWindow, PositionSurvivesARestartAndOffScreenFallsBackToTheDefault) {
  SAYLOOM_REQUIRE_DISPLAY();
  testing_support::TestApp app_files;  // one data folder for all three runs
  const fs::path file = app_files.data_dir() / "pill-position.json";
  struct Run {
    std::optional<pill::PillPosition> opened_at;
    std::string file_after;
  };
  auto run_once = [&](std::optional<pill::PillPosition> move_to) {
    Run r;
    ShellHarness h;
    ::setenv("XDG_DATA_HOME", (app_files.root() / "local").c_str(), 1);  // the harness made its own
    shell::gtk::install_desktop_seams(h.shell());
    h.on_setup = [&](const shell::AppHandle& app) {
      if (!pill::create_pill_window(app)) return h.shell().exit(2);
      // Mapped and placed: the first answer of the window manager.
      ShellHarness::pump_until([&] {
        GtkWindow* w = pill_window(h);
        return w && gtk_widget_get_mapped(GTK_WIDGET(w)) && pill::pill_desktop()->outer_position();
      });
      ShellHarness::pump(std::chrono::milliseconds(300));
      r.opened_at = pill::pill_desktop()->outer_position();
      if (move_to) {
        pill::pill_desktop()->move_to_physical(*move_to);
        ShellHarness::pump_until([&] { return read_text(file) == pill::write_pill_position(*move_to); });
      }
      r.file_after = read_text(file);
      h.shell().exit(0);
    };
    h.run(pill_context());
    return r;
  };
  fs::remove(file);
  const Run first = run_once(pill::PillPosition{700, 333});
  ASSERT_TRUE(first.opened_at);
  GdkRectangle primary{};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &primary);
  const auto fallback = pill::default_pill_position(primary.height, 1);
  EXPECT_EQ(first.opened_at->px, static_cast<int>(fallback.x)) << "the first start opens at the default";
  EXPECT_EQ(first.opened_at->py, static_cast<int>(fallback.y));
  EXPECT_EQ(first.file_after, R"({"px":700,"py":333})");

  const Run second = run_once(std::nullopt);
  ASSERT_TRUE(second.opened_at);
  EXPECT_EQ(*second.opened_at, (pill::PillPosition{700, 333}));

  std::ofstream(file, std::ios::trunc) << R"({"px":9000,"py":9000})";
  const Run third = run_once(std::nullopt);
  ASSERT_TRUE(third.opened_at);
  EXPECT_EQ(third.opened_at->px, static_cast<int>(fallback.x));
  EXPECT_EQ(third.opened_at->py, static_cast<int>(fallback.y));
  EXPECT_EQ(third.file_after, pill::write_pill_position({static_cast<int>(fallback.x), static_cast<int>(fallback.y)}));
}
