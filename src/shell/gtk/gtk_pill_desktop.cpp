/*
 * Drives a single GTK window labelled "pill" for the pill interface: building it, reporting its
 * state and the monitors, moving it, shaping where it takes clicks and popping up a context menu
 * at the pointer. Every public method hands its GTK work to the main thread through ask, which
 * returns a value with a fallback, or act, which returns nothing; both carry the shell's alive
 * token. Positions cross the interface in physical pixels: logical GDK coordinates are multiplied
 * by the scale factor on the way out and divided by it on the way in. A configure-event handler
 * calls the registered moved handler only when the frame position differs from the last one it
 * saw.
 */
#include "shell/gtk/gtk_pill_desktop.hpp"

#include <cmath>

#include "shell/gtk/main_call.hpp"

namespace shell::gtk {

namespace {
constexpr const char* kPillLabel = "pill";
}  // namespace

// With focus false, create_window turns off both accepting focus and focus on map; skip_taskbar
// also keeps the window out of pagers.
WindowConfig pill_window_config(bool visible) {
  WindowConfig w;
  w.label = kPillLabel;
  w.url = "pill.html";
  w.title = "Sayloom Pill";
  w.width = pill::kPillWidth;
  w.height = pill::kPillHeight;
  w.visible = visible;
  w.resizable = false;
  w.transparent = true;
  w.decorations = false;
  w.always_on_top = true;
  w.focus = false;
  w.skip_taskbar = true;
  w.shadow = false;
  return w;
}

namespace {

class GtkPillDesktop : public pill::PillDesktop {
public:
  explicit GtkPillDesktop(GtkShell& shell) : shell_(shell), alive_(shell.alive_token()) {}

  Result<void> create_window(bool visible) override {
    // open_window hands back the existing window for the pill label, so a repeated call connects
    // one more configure handler; last_position_ keeps a single move from firing the moved handler
    // twice.
    const bool made = ask<bool>([this, visible] {
      GtkWindow* w = shell_.open_window(pill_window_config(visible));
      if (!w) return false;
      // The pill lives as long as the process: a close request (the window manager's close
      // button or Alt+F4) is refused instead of ending the application.
      shell_.set_close_handler(kPillLabel, [] {});
      g_signal_connect(w, "configure-event", G_CALLBACK(on_configure), this);
      return true;
    }, false);
    // A false value means either that open_window gave no window or that ask fell back to its
    // default; both cases report the same error.
    if (!made) return fail(AppError::io("the pill window could not be built"));
    return {};
  }

  bool exists() override {
    return ask<bool>([this] { return window() != nullptr; }, false);
  }

  std::optional<bool> is_visible() override {
    return ask<std::optional<bool>>([this]() -> std::optional<bool> {
      GtkWindow* w = window();
      if (!w) return std::nullopt;
      return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)));
    });
  }

  // Null while no GdkWindow exists. create_window realizes even a hidden window, so a pill that
  // exists but is hidden still gets an answer here.
  std::optional<bool> is_minimized() override {
    return ask<std::optional<bool>>([this]() -> std::optional<bool> {
      GdkWindow* g = gdk_window();
      if (!g) return std::nullopt;
      return (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    });
  }

  std::optional<pill::PillPosition> outer_position() override {
    return ask<std::optional<pill::PillPosition>>([this] { return outer_position_now(); });
  }

  std::optional<std::vector<pill::MonitorArea>> monitors() override {
    // Each monitor's logical geometry is scaled by that monitor's own factor and widened to 64
    // bits first; a monitor at x = 1920 with scale 2 is reported at 3840. With no monitors the
    // result is an empty list, while nullopt means there is no display.
    return ask<std::optional<std::vector<pill::MonitorArea>>>([]() -> std::optional<std::vector<pill::MonitorArea>> {
      GdkDisplay* display = gdk_display_get_default();
      if (!display) return std::nullopt;
      std::vector<pill::MonitorArea> out;
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle r{};
        gdk_monitor_get_geometry(m, &r);
        const int s = gdk_monitor_get_scale_factor(m);
        out.push_back({std::int64_t{r.x} * s, std::int64_t{r.y} * s, std::int64_t{r.width} * s,
                       std::int64_t{r.height} * s});
      }
      return out;
    });
  }

  std::optional<pill::PrimaryMonitor> primary_monitor() override {
    // GDK can report no primary monitor; in that case, as when there is no display, the answer is
    // nullopt. The height is in physical pixels, returned together with the scale.
    return ask<std::optional<pill::PrimaryMonitor>>([]() -> std::optional<pill::PrimaryMonitor> {
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
      if (!m) return std::nullopt;
      GdkRectangle r{};
      gdk_monitor_get_geometry(m, &r);
      const int s = gdk_monitor_get_scale_factor(m);
      return pill::PrimaryMonitor{static_cast<double>(r.height) * s, static_cast<double>(s)};
    });
  }

  void move_to_physical(pill::PillPosition p) override {
    // Uses the window's own scale and rounds: (3000, 1001) at scale 2 becomes move(1500, 501),
    // because 500.5 rounds away from zero.
    act([this, p] {
      if (GtkWindow* w = window()) {
        const double s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
        gtk_window_move(w, static_cast<int>(std::lround(p.px / s)), static_cast<int>(std::lround(p.py / s)));
      }
    });
  }

  void move_to_logical(pill::LogicalPoint p) override {
    act([this, p] {
      if (GtkWindow* w = window())
        gtk_window_move(w, static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    });
  }

  void unminimize() override {
    act([this] {
      if (GtkWindow* w = window()) gtk_window_deiconify(w);
    });
  }

  void set_shown(bool shown) override {
    act([this, shown] {
      GtkWindow* w = window();
      if (!w) return;
      // The window never takes the focus, so showing it leaves the foreground program active.
      if (shown) gtk_widget_show(GTK_WIDGET(w));
      else gtk_widget_hide(GTK_WIDGET(w));
    });
  }

  void raise_to_top() override {
    // Keep-above is asserted again before the raise. The raise itself happens only once the window
    // has been realized.
    act([this] {
      GtkWindow* w = window();
      if (!w) return;
      gtk_window_set_keep_above(w, TRUE);
      if (GdkWindow* g = gdk_window()) gdk_window_raise(g);
    });
  }

  void set_click_region(std::optional<pill::PillHitRect> capsule) override {
    // The rectangle becomes the window's input shape, and clicks outside it pass through. With no
    // capsule, or a zero or negative size, the region stays empty, so the whole window lets clicks
    // through. Fractional edges are widened outward: x = 10.4 and w = 20.2 give x0 = 10 and x1 =
    // ceil(30.6) = 31, a width of 21.
    act([this, capsule] {
      GdkWindow* g = gdk_window();
      if (!g) return;
      cairo_region_t* region = cairo_region_create();
      if (capsule && capsule->w > 0 && capsule->h > 0) {
        const int x0 = static_cast<int>(std::floor(capsule->x)), y0 = static_cast<int>(std::floor(capsule->y));
        const int x1 = static_cast<int>(std::ceil(capsule->x + capsule->w));
        const int y1 = static_cast<int>(std::ceil(capsule->y + capsule->h));
        const cairo_rectangle_int_t r{x0, y0, x1 - x0, y1 - y0};
        cairo_region_union_rectangle(region, &r);
      }
      gdk_window_input_shape_combine_region(g, region, 0, 0);
      cairo_region_destroy(region);
    });
  }

  void on_moved(std::function<void()> handler) override {
    // The handler is stored on the main thread, which is the same thread on_configure reads it
    // from.
    act([this, handler = std::move(handler)] { moved_ = handler; });
  }

  pill::ClickThroughProbe probe() override {
    // The probe is filled in step by step. It stops with only defaults when there is no window,
    // and without scale, position or cursor when the window is hidden. The pointer's logical
    // screen position is scaled to physical pixels. The empty probe is also the fallback.
    return ask<pill::ClickThroughProbe>([this] {
      pill::ClickThroughProbe p;
      GtkWindow* w = window();
      if (!w) return p;
      p.exists = true;
      p.visible = static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)));
      if (!*p.visible) return p;
      const double s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      p.scale = s;
      p.outer_position = outer_position_now();
      GdkDisplay* display = gdk_display_get_default();
      if (GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr) {
        int x = 0, y = 0;
        gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
        p.cursor = pill::CursorPoint{x * s, y * s};
      }
      return p;
    }, {});
  }

  void popup_menu(const std::vector<pill::MenuEntry>& entries,
                  std::function<void(const std::string& id)> on_choice) override {
    // Entries with an empty id become separators; every other entry keeps a copy of its id on its
    // item. The callback is copied to the heap and owned by the menu through the data's destroy
    // notify, so it lives exactly as long as the menu.
    act([this, entries, on_choice = std::move(on_choice)] {
      GtkWindow* w = window();
      GdkWindow* g = gdk_window();
      if (!w || !g) return;
      GtkWidget* menu = gtk_menu_new();
      auto* choice = new std::function<void(const std::string&)>(on_choice);
      g_object_set_data_full(G_OBJECT(menu), "sayloom-choice", choice,
                             [](gpointer p) { delete static_cast<std::function<void(const std::string&)>*>(p); });
      for (const auto& e : entries) {
        GtkWidget* item = e.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(e.label.c_str());
        if (!e.id.empty()) {
          g_object_set_data_full(G_OBJECT(item), "sayloom-id", g_strdup(e.id.c_str()), g_free);
          g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer m) {
                             const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(it), "sayloom-id"));
                             auto* fn = static_cast<std::function<void(const std::string&)>*>(
                                 g_object_get_data(G_OBJECT(m), "sayloom-choice"));
                             if (id && fn && *fn) (*fn)(id);
                           }),
                           menu);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      }
      gtk_widget_show_all(menu);
      gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(w), nullptr);
      // The menu is built anew for every request and goes away once it closes.
      g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                         // Destruction is deferred to an idle callback. GTK deactivates a menu
                         // shell before it activates the chosen item, so destroying the menu here
                         // would free the callback and ids before the item's handler reads them.
                         g_idle_add([](gpointer m) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(m));
                           return G_SOURCE_REMOVE;
                         }, m);
                       }),
                       nullptr);
      // A command has no GTK event of its own; the pop-up takes a button press at the pointer as
      // its trigger, so that it is placed at the cursor and can grab the pointer.
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
      // The synthetic press belongs to the pill's GdkWindow, which gets an extra reference because
      // gdk_event_free drops the event's window reference. Its coordinates are the pointer's
      // position relative to that window.
      GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
      trigger->button.window = GDK_WINDOW(g_object_ref(g));
      trigger->button.send_event = TRUE;
      trigger->button.time = GDK_CURRENT_TIME;
      trigger->button.button = GDK_BUTTON_SECONDARY;
      gdk_event_set_device(trigger, pointer);
      double x = 0, y = 0;
      gdk_window_get_device_position_double(g, pointer, &x, &y, nullptr);
      trigger->button.x = x;
      trigger->button.y = y;
      gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
      gdk_event_free(trigger);
    });
  }

private:
  // ask returns a value from the main thread, using the fallback when it cannot get one; act
  // schedules work and returns nothing.
  template <typename T>
  T ask(std::function<T()> fn, T fallback = T{}) {
    return ask_main<T>(alive_, std::move(fn), std::move(fallback));
  }
  void act(std::function<void()> fn) { do_on_main(alive_, std::move(fn)); }

  GtkWindow* window() const { return shell_.window(kPillLabel); }
  // Null until the window is realized.
  GdkWindow* gdk_window() const {
    GtkWindow* w = window();
    return w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
  }

  // Frame extents are logical root coordinates that include any decorations, scaled by the
  // window's factor in integers; a frame at (100, 50) at scale 2 gives (200, 100).
  std::optional<pill::PillPosition> outer_position_now() const {
    GtkWindow* w = window();
    GdkWindow* g = gdk_window();
    if (!w || !g) return std::nullopt;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(g, &frame);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    return pill::PillPosition{frame.x * s, frame.y * s};
  }

  // The first position seen always counts as a move, because last_position_ starts empty. The
  // handler returns FALSE so that GTK's own configure handling still runs.
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    auto* d = static_cast<GtkPillDesktop*>(self);
    auto pos = d->outer_position_now();
    if (pos && pos != d->last_position_) {
      d->last_position_ = pos;
      if (d->moved_) d->moved_();
    }
    return FALSE;
  }

  GtkShell& shell_;
  std::weak_ptr<int> alive_;
  // Both moved_ and last_position_ are read and written only on the main thread.
  std::function<void()> moved_;
  std::optional<pill::PillPosition> last_position_;
};

}  // namespace

std::shared_ptr<pill::PillDesktop> make_gtk_pill_desktop(GtkShell& shell) {
  return std::make_shared<GtkPillDesktop>(shell);
}

}  // namespace shell::gtk
