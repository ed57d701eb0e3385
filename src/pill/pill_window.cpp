/*
 * Runs the pill window on whatever PillDesktop the shell installed. Creation places the window at
 * the stored position or the default, and a move handler saves positions that still lie on a
 * monitor. Two detached threads, started once, do the background work: one re-asserts the window
 * every 3 seconds, and the other switches its click region as the cursor enters or leaves the
 * capsule. The desktop, the capsule rectangle and the application handle live in process-wide
 * Guarded slots that the threads read on every pass.
 */
#include "pill/pill_window.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "logging/logger.hpp"
#include "pill/pill_desktop.hpp"
#include "settings_store/settings_store.hpp"
#include "state/guarded.hpp"

namespace pill {

namespace {

const logging::Target log{"sayloom_lib::pill"};

// Function-local statics are built on first use, so any thread may reach the slot before the shell
// installs a desktop; an empty pointer then means no pill window.
state::Guarded<std::shared_ptr<PillDesktop>>& desktop_slot() {
  static state::Guarded<std::shared_ptr<PillDesktop>> d;
  return d;
}

// Holds PillHitRect's defaults (30, 8, 240, 32) until the page reports its capsule.
state::Guarded<PillHitRect>& hit_rect_slot() {
  static state::Guarded<PillHitRect> r;
  return r;
}

// The threads outlive any one shell (tests run several in turn): they read the latest
// application handle from here on every pass.
state::Guarded<std::optional<shell::AppHandle>>& app_slot() {
  static state::Guarded<std::optional<shell::AppHandle>> a;
  return a;
}
std::optional<shell::AppHandle> current_app() { return app_slot().get(); }

// Reads hide_pill_when_idle on every call, so a changed setting takes effect on the next guard
// pass.
bool hides_while_idle(const shell::AppHandle& app) {
  return app.state().settings.with([](const settings::AppSettings& s) { return s.hide_pill_when_idle; });
}

// The stored position is used only when the file opens, parses and still overlaps a monitor. Every
// other case, including no data folder, falls through to the default position.
void place_at_start(PillDesktop& d) {
  if (auto path = pill_position_path()) {
    std::ifstream in(*path, std::ios::binary);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      if (auto pos = parse_pill_position(text.str()); pos && is_on_any_monitor(pos->px, pos->py)) {
        d.move_to_physical(*pos);
        return;
      }
    }
  }
  reset_pill_position();
}

// Runs from the move handler. Off-monitor positions are never written, so the file keeps the last
// on-monitor spot, and the save result is discarded.
void save_if_on_monitor(PillDesktop& d) {
  auto pos = d.outer_position();
  if (pos && is_on_any_monitor(pos->px, pos->py)) (void)save_pill_position(*pos);
}

[[noreturn]] void guard_thread() {
  for (;;) {
    // Sleeps first, so the first guard pass comes about 3 seconds after start. Passes are skipped
    // while no desktop is installed or it declines background passes.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    auto d = pill_desktop();
    if (!d || !d->runs_background_passes()) continue;
    if (auto app = current_app()) guard_pill_window(*app);
  }
}

[[noreturn]] void click_through_thread() {
  using std::chrono::milliseconds;
  // The input shape set last: none yet (again after every hide, and while there is no window: a
  // window built anew has no shape), else the capsule that takes clicks, or nothing when every
  // click passes through.
  std::optional<std::optional<PillHitRect>> applied;
  for (;;) {
    auto d = pill_desktop();
    // A missing desktop yields an empty probe whose exists is false, taking the same path as a
    // missing window.
    const ClickThroughProbe p = d && d->runs_background_passes() ? d->probe() : ClickThroughProbe{};
    // Polling slows to every 500 ms without a window and 200 ms while it is hidden. It speeds up
    // to 16 ms while the window is visible, so the shape follows the cursor closely.
    if (!p.exists) {
      applied.reset();
      std::this_thread::sleep_for(milliseconds(500));
      continue;
    }
    if (!p.visible.value_or(false)) {
      applied.reset();
      std::this_thread::sleep_for(milliseconds(200));
      continue;
    }
    // When any probe value is missing, the pass changes nothing and retries after 16 ms.
    if (p.cursor && p.outer_position && p.scale) {
      const PillHitRect rect = pill_hit_rect();
      const bool inside = cursor_on_capsule(rect, p.outer_position->px, p.outer_position->py, *p.scale, p.cursor->x,
                                            p.cursor->y);
      // Inside the capsule, the capsule takes clicks; outside it, none does, so every click on the
      // window passes through.
      const std::optional<PillHitRect> wanted = inside ? std::optional<PillHitRect>(rect) : std::nullopt;
      // The capsule counts too: one that grows under the cursor (an error notice after the
      // recording) needs its new shape, or clicks on the grown part fall through.
      if (!applied || *applied != wanted) {
        // Only called on a change, so a steady cursor costs no main-thread work beyond the probe
        // itself.
        d->set_click_region(wanted);
        applied = wanted;
      }
    }
    std::this_thread::sleep_for(milliseconds(16));
  }
}

void start_threads_once() {
  // call_once keeps a second created window, or a later shell in tests, from spawning more
  // threads. A failed spawn writes to stderr and aborts the process.
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      std::thread(guard_thread).detach();
      std::thread(click_through_thread).detach();
    } catch (const std::system_error&) {
      std::fputs("failed to spawn thread\n", stderr);
      std::abort();
    }
  });
}

}  // namespace

void set_pill_desktop(std::shared_ptr<PillDesktop> desktop) { desktop_slot().set(std::move(desktop)); }

std::shared_ptr<PillDesktop> pill_desktop() { return desktop_slot().get(); }

void set_pill_hit_rect(double x, double y, double w, double h) { hit_rect_slot().set(PillHitRect{x, y, w, h}); }

PillHitRect pill_hit_rect() { return hit_rect_slot().get(); }

std::optional<std::filesystem::path> pill_position_path() {
  auto dir = settings::data_dir();
  if (!dir) return std::nullopt;
  return *dir / "pill-position.json";
}

// Truncates and rewrites the whole record; a failed open or write shows up as the stream's failed
// state after close.
Result<void> save_pill_position(const PillPosition& p) {
  auto path = pill_position_path();
  if (!path) return fail(AppError::io("no data folder"));
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out << write_pill_position(p);
  out.close();
  if (!out) return fail(AppError::io("could not write " + path->string()));
  return {};
}

bool is_on_any_monitor(std::int32_t px, std::int32_t py) {
  auto d = pill_desktop();
  auto monitors = d ? d->monitors() : std::nullopt;
  // With no desktop or no monitor list, the position counts as on screen, so a failed query never
  // causes a reset at start or in the guard.
  if (!monitors) return true;
  return overlaps_any_monitor(*monitors, px, py);
}

void reset_pill_position() {
  auto d = pill_desktop();
  if (!d) return;
  auto primary = d->primary_monitor();
  // A scale of zero would divide by zero in default_pill_position, and a negative one would flip
  // the result, so the window is left where it is.
  if (!primary || primary->scale <= 0) return;
  d->move_to_logical(default_pill_position(primary->height, primary->scale));
}

// The window must exist before place_at_start moves it, and the handle is stored before the
// threads start so their passes find it.
Result<void> create_pill_window(const shell::AppHandle& app) {
  auto d = pill_desktop();
  if (!d) return fail(AppError::io("the desktop has no pill window"));
  const bool hidden = hides_while_idle(app);
  if (auto r = d->create_window(!hidden); !r) return r;
  place_at_start(*d);
  app_slot().set(app);
  // The handler holds only a weak pointer, so it keeps no desktop alive; once the desktop is gone,
  // moves are no longer saved.
  d->on_moved([d = std::weak_ptr<PillDesktop>(d)] {
    if (auto desktop = d.lock()) save_if_on_monitor(*desktop);
  });
  if (d->runs_background_passes()) start_threads_once();
  log()->info("Pill window created");
  return {};
}

void set_pill_visible(const shell::AppHandle&, bool visible) {
  auto d = pill_desktop();
  if (!d || !d->exists()) {
    log()->warn("[Pill] set_pill_visible({}) — no pill window", visible);
    return;
  }
  d->set_shown(visible);
  if (visible) d->raise_to_top();
}

void guard_pill_window(const shell::AppHandle& app) {
  auto d = pill_desktop();
  if (!d || !d->exists()) return;
  // Unknown visibility counts as visible and unknown minimized as not minimized, so a failed query
  // never triggers a re-show.
  const bool visible = d->is_visible().value_or(true);
  const bool minimized = d->is_minimized().value_or(false);
  if (visible && !minimized) {
    d->raise_to_top();
    auto pos = d->outer_position();
    // Without a position, the pass ends after raising the window.
    if (!pos) return;
    if (!is_on_any_monitor(pos->px, pos->py)) {
      log()->warn("[Pill] window sits off every connected monitor (x={}, y={}) — resetting to default position",
                  pos->px, pos->py);
      reset_pill_position();
    }
    return;
  }
  // In hide-while-idle mode, a hidden or minimized pill is left alone. Otherwise it is unminimized
  // first, then shown and raised.
  if (hides_while_idle(app)) return;
  log()->info("[Pill] window hidden/minimized in always-visible mode (visible={}, minimized={}) — re-showing", visible,
              minimized);
  if (minimized) d->unminimize();
  set_pill_visible(app, true);
}

void pill_context_menu(const shell::AppHandle& app) {
  auto d = pill_desktop();
  if (!d || !d->exists()) return;
  // The entry with empty id and label is the separator between Show and Quit.
  static const std::vector<MenuEntry> kItems = {{"pill_record", "Record"},
                                                {"pill_settings", "Settings"},
                                                {"pill_show", "Show Sayloom"},
                                                {"", ""},
                                                {"pill_quit", "Quit Sayloom"}};
  // The handle is copied into the callback. The chosen id goes to the shell's menu event path, and
  // nothing happens when the handle has no shell.
  d->popup_menu(kItems, [app](const std::string& id) {
    if (!app.shell) return;
    app.shell->deliver_menu_event(id);
  });
}

}  // namespace pill
