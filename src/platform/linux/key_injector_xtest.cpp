#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <optional>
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
    const auto spares = spare_keycodes(d);

    // Characters the keyboard map cannot type are bound to spare (unmapped) keycodes. When a run
    // needs more of them than there are spares, it is typed in chunks, unbinding in between.
    std::map<KeySym, std::pair<KeyCode, int>> bound;  // keysym -> keycode, shift level
    std::vector<KeyCode> in_use;
    std::vector<std::pair<KeyCode, int>> pending;
    int accepted = 0;
    auto flush = [&] {
      if (!in_use.empty()) XSync(d, False);  // the new mapping reaches clients before the keys
      for (const auto& [code, level] : pending) {
        if (level == 1) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        accepted += XTestFakeKeyEvent(d, code, True, CurrentTime) ? 1 : 0;
        accepted += XTestFakeKeyEvent(d, code, False, CurrentTime) ? 1 : 0;
        if (level == 1) XTestFakeKeyEvent(d, shift, False, CurrentTime);
      }
      pending.clear();
      XSync(d, False);
      for (KeyCode code : in_use) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, code, 2, none, 1);
        for (auto it = bound.begin(); it != bound.end();)
          it = it->second.first == code ? bound.erase(it) : std::next(it);
      }
      if (!in_use.empty()) XSync(d, False);
      in_use.clear();
    };
    for (const auto& k : keys) {
      const KeySym sym = k.kind == SyntheticKey::Kind::Backspace ? XK_BackSpace
                         : k.kind == SyntheticKey::Kind::Enter   ? XK_Return
                                                                 : keysym_for(k.character);
      auto it = bound.find(sym);
      if (it == bound.end()) {
        if (auto found = lookup(d, sym)) {
          it = bound.emplace(sym, *found).first;
        } else {
          if (spares.empty()) continue;  // nothing can type it
          if (in_use.size() == spares.size()) flush();
          const KeyCode code = spares[in_use.size()];
          KeySym both[2] = {sym, sym};
          XChangeKeyboardMapping(d, code, 2, both, 1);
          in_use.push_back(code);
          it = bound.emplace(sym, std::make_pair(code, 0)).first;
        }
      }
      pending.push_back(it->second);
    }
    flush();
    return accepted;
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

  x11::Connection& conn_;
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
