// Global shortcuts on X11: passive key grabs on the root window of our own connection, one grab per
// lock-key state (NumLock and CapsLock on or off), detectable autorepeat so a held key reports one
// press and one release, and a thread of its own that reads the connection's events.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "platform/global_shortcuts.hpp"

namespace platform {

namespace {

const logging::Target log{"sayloom_lib::platform::shortcuts"};

KeySym keysym_of(const std::string& key) {
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + (key[0] - 'A');
  if (key.rfind("Digit", 0) == 0 && key.size() == 6) return XK_0 + (key[5] - '0');
  if (key.size() >= 2 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1])))
    return XK_F1 + (std::stoi(key.substr(1)) - 1);
  static const std::map<std::string, KeySym> named = {
      {"Space", XK_space},       {"Enter", XK_Return},         {"Tab", XK_Tab},
      {"Escape", XK_Escape},     {"Backspace", XK_BackSpace},  {"Delete", XK_Delete},
      {"Insert", XK_Insert},     {"Home", XK_Home},            {"End", XK_End},
      {"PageUp", XK_Page_Up},    {"PageDown", XK_Page_Down},   {"ArrowUp", XK_Up},
      {"ArrowDown", XK_Down},    {"ArrowLeft", XK_Left},       {"ArrowRight", XK_Right},
      {"Minus", XK_minus},       {"Equal", XK_equal},          {"Comma", XK_comma},
      {"Period", XK_period},     {"Slash", XK_slash},          {"Backslash", XK_backslash},
      {"Semicolon", XK_semicolon}, {"Quote", XK_apostrophe},   {"BracketLeft", XK_bracketleft},
      {"BracketRight", XK_bracketright}, {"Backquote", XK_grave},
  };
  auto it = named.find(key);
  return it == named.end() ? NoSymbol : it->second;
}

unsigned x_modifiers(std::uint32_t mods) {
  unsigned m = 0;
  if (mods & kModShift) m |= ShiftMask;
  if (mods & kModCtrl) m |= ControlMask;
  if (mods & kModAlt) m |= Mod1Mask;
  if (mods & kModSuper) m |= Mod4Mask;
  return m;
}

// Errors of a grab are collected here while the grab is checked with XSync; errors of other
// connections go on to whatever handler was there before.
std::mutex g_trap_mutex;
Display* g_trap_display = nullptr;
int g_trap_error = 0;
XErrorHandler g_previous_handler = nullptr;

int trap_handler(Display* d, XErrorEvent* e) {
  if (d == g_trap_display) {
    if (!g_trap_error) g_trap_error = e->error_code;
    return 0;
  }
  return g_previous_handler ? g_previous_handler(d, e) : 0;
}

class X11GlobalShortcuts : public GlobalShortcuts {
public:
  ~X11GlobalShortcuts() override {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
  }

  Result<void> install(ShortcutHandler handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    if (display_) return {};
    XInitThreads();
    display_ = XOpenDisplay(nullptr);
    if (!display_) return fail(AppError::hotkey("cannot open the X display for global shortcuts"));
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    if (!supported) log()->warn("X server has no detectable autorepeat; held keys may repeat");
    root_ = DefaultRootWindow(display_);
    numlock_mask_ = find_numlock_mask();
    thread_ = std::thread([this] { event_loop(); });
    return {};
  }

  std::expected<void, std::string> register_shortcut(const Shortcut& s) override {
    std::lock_guard lock(mutex_);
    if (!display_) return std::unexpected(std::string("global shortcuts are not installed"));
    if (grabs_.count(s.id())) return {};
    const KeySym sym = keysym_of(s.key);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0) return std::unexpected(fmt::format("no key on this keyboard for {}", s.key));
    const unsigned mods = x_modifiers(s.modifiers);
    int error = 0;
    {
      std::lock_guard trap(g_trap_mutex);
      g_trap_display = display_;
      g_trap_error = 0;
      g_previous_handler = XSetErrorHandler(trap_handler);
      for (unsigned extra : lock_variants()) XGrabKey(display_, code, mods | extra, root_, False, GrabModeAsync, GrabModeAsync);
      XSync(display_, False);
      error = g_trap_error;
      if (error) {
        for (unsigned extra : lock_variants()) XUngrabKey(display_, code, mods | extra, root_);
        XSync(display_, False);
      }
      XSetErrorHandler(g_previous_handler);
      g_trap_display = nullptr;
    }
    if (error == BadAccess)
      return std::unexpected(fmt::format("HotKey already registered: {}", s.canonical_text()));
    if (error) return std::unexpected(fmt::format("the X server refused the key grab for {} (error {})", s.canonical_text(), error));
    grabs_[s.id()] = Grab{code, mods};
    return {};
  }

  std::expected<void, std::string> unregister_shortcut(const Shortcut& s) override {
    std::lock_guard lock(mutex_);
    auto it = grabs_.find(s.id());
    if (!display_ || it == grabs_.end()) return std::unexpected(fmt::format("{} is not registered", s.canonical_text()));
    for (unsigned extra : lock_variants()) XUngrabKey(display_, it->second.code, it->second.mods | extra, root_);
    XSync(display_, False);
    grabs_.erase(it);
    return {};
  }

  bool is_registered(const Shortcut& s) const override {
    std::lock_guard lock(mutex_);
    return grabs_.count(s.id()) > 0;
  }

private:
  struct Grab {
    KeyCode code;
    unsigned mods;
  };

  std::array<unsigned, 4> lock_variants() const {
    return {0u, static_cast<unsigned>(LockMask), numlock_mask_, numlock_mask_ | LockMask};
  }

  unsigned find_numlock_mask() {
    unsigned mask = 0;
    const KeyCode numlock = XKeysymToKeycode(display_, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (map && numlock) {
      for (int m = 0; m < 8; ++m)
        for (int k = 0; k < map->max_keypermod; ++k)
          if (map->modifiermap[m * map->max_keypermod + k] == numlock) mask = 1u << m;
    }
    if (map) XFreeModifiermap(map);
    return mask ? mask : Mod2Mask;
  }

  std::optional<std::uint32_t> id_for(KeyCode code, unsigned state) const {
    const unsigned relevant = state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    for (const auto& [id, g] : grabs_)
      if (g.code == code && g.mods == relevant) return id;
    return std::nullopt;
  }

  void event_loop() {
    const int fd = ConnectionNumber(display_);
    while (!stop_.load()) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 50);
      while (!stop_.load()) {
        std::optional<std::pair<std::uint32_t, ShortcutState>> fire;
        ShortcutHandler handler;
        {
          std::lock_guard lock(mutex_);
          if (XPending(display_) == 0) break;
          XEvent ev;
          XNextEvent(display_, &ev);
          const auto code = static_cast<KeyCode>(ev.xkey.keycode);
          if (ev.type == KeyPress) {
            // With detectable autorepeat a held key repeats presses only; report the first.
            if (!held_.count(code)) {
              if (auto id = id_for(code, ev.xkey.state)) {
                held_[code] = *id;
                fire = {{*id, ShortcutState::Pressed}};
              }
            }
          } else if (ev.type == KeyRelease) {
            if (auto it = held_.find(code); it != held_.end()) {
              fire = {{it->second, ShortcutState::Released}};
              held_.erase(it);
            }
          }
          handler = handler_;
        }
        if (fire && handler) handler(fire->first, fire->second);
      }
    }
  }

  mutable std::mutex mutex_;
  Display* display_ = nullptr;
  Window root_ = 0;
  unsigned numlock_mask_ = 0;
  ShortcutHandler handler_;
  std::map<std::uint32_t, Grab> grabs_;
  std::map<KeyCode, std::uint32_t> held_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::shared_ptr<GlobalShortcuts> make_system_global_shortcuts() { return std::make_shared<X11GlobalShortcuts>(); }

}  // namespace platform
