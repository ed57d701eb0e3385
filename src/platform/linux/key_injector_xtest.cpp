#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/key_injector.hpp"
#include "platform/linux/x11_connection.hpp"

namespace platform {

namespace {

KeySym keysym_for(char32_t ch) {
  // Latin-1 keysyms equal their code points; everything else lives at 0x01000000 + code point.
  if ((ch >= 0x20 && ch <= 0x7e) || (ch >= 0xa0 && ch <= 0xff)) return static_cast<KeySym>(ch);
  if (ch == '\t') return XK_Tab;
  return static_cast<KeySym>(0x01000000 | ch);
}

class XTestInjector : public KeyInjector {
public:
  explicit XTestInjector(x11::Connection& c) : conn_(c) {}

  int send_ctrl_v() override {
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    release_held_modifiers(d);
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(d, XK_v);
    int accepted = 0;
    accepted += XTestFakeKeyEvent(d, ctrl, True, CurrentTime) ? 1 : 0;
    accepted += XTestFakeKeyEvent(d, v, True, CurrentTime) ? 1 : 0;
    accepted += XTestFakeKeyEvent(d, v, False, CurrentTime) ? 1 : 0;
    accepted += XTestFakeKeyEvent(d, ctrl, False, CurrentTime) ? 1 : 0;
    XSync(d, False);
    return ctrl && v ? accepted : 0;
  }

  int send_keys(const std::vector<SyntheticKey>& keys) override {
    if (keys.empty()) return 0;
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    release_held_modifiers(d);
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    if (spares_.empty()) spares_ = spare_keycodes(d);

    // Characters the keyboard map cannot type are bound to spare (unmapped) keycodes. Clients
    // translate a key when they process it, from the keymap they fetch then, so a binding stays in
    // place after use and a spare is only rebound, least recently used first, when all are taken.
    std::vector<std::pair<KeyCode, int>> pending;
    std::vector<KeyCode> in_batch;
    bool rebound = false;
    int accepted = 0;
    auto flush = [&] {
      if (rebound) XSync(d, False);  // the new mapping reaches the server before the keys
      for (const auto& [code, level] : pending) {
        if (level == 1) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        accepted += XTestFakeKeyEvent(d, code, True, CurrentTime) ? 1 : 0;
        accepted += XTestFakeKeyEvent(d, code, False, CurrentTime) ? 1 : 0;
        if (level == 1) XTestFakeKeyEvent(d, shift, False, CurrentTime);
      }
      XSync(d, False);
      pending.clear();
      in_batch.clear();
      rebound = false;
    };
    for (const auto& k : keys) {
      const KeySym sym = k.kind == SyntheticKey::Kind::Backspace ? XK_BackSpace
                         : k.kind == SyntheticKey::Kind::Enter   ? XK_Return
                                                                 : keysym_for(k.character);
      std::optional<std::pair<KeyCode, int>> target;
      if (auto it = spare_bound_.find(sym); it != spare_bound_.end()) {
        target = std::make_pair(it->second, 0);
        touch(it->second);
      } else if (auto found = lookup(d, sym)) {
        target = found;
      } else if (!spares_.empty()) {
        const KeyCode code = next_spare();
        if (std::find(in_batch.begin(), in_batch.end(), code) != in_batch.end()) {
          // Every spare is in use by keys not yet typed: type them, then give the target a moment
          // to read the keymap before the spare changes meaning.
          flush();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (auto it = spare_bound_.begin(); it != spare_bound_.end();)
          it = it->second == code ? spare_bound_.erase(it) : std::next(it);
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(d, code, 2, both, 1);
        spare_bound_[sym] = code;
        touch(code);
        rebound = true;
        target = std::make_pair(code, 0);
      }
      if (!target) continue;  // nothing can type it
      in_batch.push_back(target->first);
      pending.push_back(*target);
    }
    flush();
    return accepted;
  }

  bool modifier_held() override {
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    char keys[32];
    XQueryKeymap(d, keys);
    static const KeySym held[] = {XK_Control_L, XK_Control_R, XK_Shift_L, XK_Shift_R, XK_Alt_L,
                                  XK_Alt_R,     XK_Meta_L,    XK_Meta_R,  XK_Super_L, XK_Super_R};
    for (KeySym sym : held) {
      const KeyCode code = XKeysymToKeycode(d, sym);
      if (code && (keys[code / 8] & (1 << (code % 8)))) return true;
    }
    return false;
  }

private:
  static std::optional<std::pair<KeyCode, int>> lookup(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return std::nullopt;
    for (int level = 0; level < 2; ++level)
      if (XkbKeycodeToKeysym(d, code, 0, level) == sym) return std::make_pair(code, level);
    return std::nullopt;
  }

  static std::vector<KeyCode> spare_keycodes(Display* d) {
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(d, &min_code, &max_code);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    std::vector<KeyCode> spares;
    for (int code = max_code; code >= min_code && spares.size() < 16; --code) {
      bool empty = true;
      for (int i = 0; i < per_code; ++i)
        if (map[(code - min_code) * per_code + i] != NoSymbol) empty = false;
      if (empty) spares.push_back(static_cast<KeyCode>(code));
    }
    XFree(map);
    return spares;
  }

  // Modifiers the user still holds (the hotkey's, typically) would turn our keys into shortcuts.
  static void release_held_modifiers(Display* d) {
    char keys[32];
    XQueryKeymap(d, keys);
    static const KeySym modifiers[] = {XK_Shift_L,   XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L,
                                       XK_Alt_R,     XK_Super_L, XK_Super_R,   XK_Meta_L,    XK_Meta_R,
                                       XK_ISO_Level3_Shift};
    for (KeySym sym : modifiers) {
      const KeyCode code = XKeysymToKeycode(d, sym);
      if (code && (keys[code / 8] & (1 << (code % 8)))) XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
  }

  // The spare keycode to bind next: an unused one, else the least recently used.
  KeyCode next_spare() {
    for (KeyCode c : spares_)
      if (std::find(lru_.begin(), lru_.end(), c) == lru_.end()) return c;
    return lru_.front();
  }
  void touch(KeyCode c) {
    lru_.erase(std::remove(lru_.begin(), lru_.end(), c), lru_.end());
    lru_.push_back(c);
  }

  x11::Connection& conn_;
  std::vector<KeyCode> spares_;
  std::map<KeySym, KeyCode> spare_bound_;
  std::vector<KeyCode> lru_;
};

}  // namespace

std::shared_ptr<KeyInjector> xtest_key_injector() {
  auto& c = x11::Connection::shared();
  if (!c.display()) return nullptr;
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(c.display(), &ev, &err, &major, &minor)) return nullptr;
  static auto instance = std::make_shared<XTestInjector>(c);
  return instance;
}

}  // namespace platform
