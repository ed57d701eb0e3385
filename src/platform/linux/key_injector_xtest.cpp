// Synthetic keys through XTest, translated with the XKB keymap of the moment: every character is
// looked up in the keyboard group that is active when it is typed, at every shift level that group
// offers, and typed with the modifiers that level needs. What the active group cannot type goes to a
// level of a spare (unmapped) keycode, bound in a single group that every active group reaches.
// The user's locked group and modifiers are never touched.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBstr.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "logging/logger.hpp"
#include "platform/key_injector.hpp"
#include "platform/linux/x11_connection.hpp"

namespace platform {

namespace {
const logging::Target log{"sayloom_lib::platform::keys"};

using Clock = std::chrono::steady_clock;

// Clients translate a key when they process it, from the keymap they fetch then, so a spare level
// keeps its character until the target has had time for every key sent: this long per key, and
// this long more, before it may be bound to another character.
constexpr auto kPerKey = std::chrono::milliseconds(5);
constexpr auto kRebindGrace = std::chrono::milliseconds(50);

// How a character is typed: a keycode and the shift modifiers held around it.
struct Stroke {
  KeyCode code = 0;
  unsigned shifts = 0;  // bits: indexes into Snapshot::shift_keys
};

// The modifier keys that select shift levels: Shift, AltGr (level 3) and level 5.
struct ShiftKey {
  KeyCode code = 0;
  unsigned mods = 0;  // the real modifiers the key sets
};
constexpr std::array<KeySym, 3> kShiftSyms = {XK_Shift_L, XK_ISO_Level3_Shift, XK_ISO_Level5_Shift};

struct XkbFree {
  void operator()(XkbDescPtr x) const { XkbFreeKeyboard(x, 0, True); }
};
using Keymap = std::unique_ptr<XkbDescRec, XkbFree>;

// The character a keysym types; keypad and dead keys count as none, since their meaning depends on
// Num Lock or on the next key.
char32_t char_of(KeySym sym) {
  if (sym == NoSymbol || (sym >= XK_KP_Space && sym <= XK_KP_Equal)) return 0;
  return xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym));
}

// The group a key uses while `group` is active: keys with fewer groups wrap, clamp or redirect.
std::optional<int> key_group(XkbDescPtr xkb, KeyCode code, int group) {
  const int n = XkbKeyNumGroups(xkb, code);
  if (n == 0) return std::nullopt;
  if (group < n) return group;
  const unsigned info = XkbKeyGroupInfo(xkb, code);
  switch (XkbOutOfRangeGroupAction(info)) {
    case XkbClampIntoRange: return n - 1;
    case XkbRedirectIntoRange: {
      const int g = XkbOutOfRangeGroupNumber(info);
      return g < n ? g : 0;
    }
    default: return group % n;
  }
}

// The shift level a key type selects for the given real modifiers.
int type_level(const XkbKeyTypeRec& type, unsigned mods) {
  const unsigned relevant = mods & type.mods.mask;
  for (int i = 0; i < type.map_count; ++i) {
    const auto& entry = type.map[i];
    if (entry.active && entry.mods.mask == relevant) return entry.level;
  }
  return 0;
}

KeySym key_sym(XkbDescPtr xkb, KeyCode code, int group, int level) {
  if (level >= XkbKeyGroupWidth(xkb, code, group)) return NoSymbol;
  return XkbKeySymEntry(xkb, code, level, group);
}

// One look at the keyboard: its keymap, active group and modifiers, and what each character takes.
struct Snapshot {
  Keymap xkb;
  int group = 0;
  unsigned ambient = 0;              // modifiers in effect without our keys (locks, latches)
  std::vector<ShiftKey> shift_keys;  // index = bit in Stroke::shifts; code 0 where the layout has none
  std::vector<unsigned> combos;      // the shift-key combinations we can press, fewest keys first
  std::unordered_map<char32_t, Stroke> strokes;

  unsigned mods_of(unsigned shifts) const {
    unsigned m = 0;
    for (std::size_t i = 0; i < shift_keys.size(); ++i)
      if (shifts & (1u << i)) m |= shift_keys[i].mods;
    return m;
  }

  // The first keycode whose level-one symbol in the active group is `sym`, with the real
  // modifiers it sets.
  std::optional<ShiftKey> modifier_key(KeySym sym) const {
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
      const auto kc = static_cast<KeyCode>(code);
      const auto g = key_group(xkb.get(), kc, group);
      if (g && key_sym(xkb.get(), kc, *g, 0) == sym) return ShiftKey{kc, xkb->map->modmap[kc]};
    }
    return std::nullopt;
  }

  // The group and level key `code` gives in the active group with our `shifts` held.
  std::optional<std::pair<int, int>> level_of(KeyCode code, unsigned shifts) const {
    const auto g = key_group(xkb.get(), code, group);
    if (!g) return std::nullopt;
    const XkbKeyTypeRec* type = XkbKeyKeyType(xkb.get(), code, *g);
    return std::make_pair(*g, type_level(*type, ambient | mods_of(shifts)));
  }

  // With Caps Lock on, clients upper-case what a key types unless its type takes Lock into account.
  bool lock_safe(KeyCode code) const {
    if (!(ambient & LockMask)) return true;
    const auto g = key_group(xkb.get(), code, group);
    return g && (XkbKeyKeyType(xkb.get(), code, *g)->mods.mask & LockMask);
  }

  // The fewest shift keys that make key `code` give `level`.
  std::optional<unsigned> shifts_for(KeyCode code, int level) const {
    for (unsigned combo : combos)
      if (auto at = level_of(code, combo); at && at->second == level) return combo;
    return std::nullopt;
  }

  // Every character the active group types, with the fewest shift keys that reach it.
  void index() {
    strokes.clear();
    for (unsigned combo : combos) {
      for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        const auto kc = static_cast<KeyCode>(code);
        const auto at = level_of(kc, combo);
        if (!at) continue;
        const KeySym sym = key_sym(xkb.get(), kc, at->first, at->second);
        const char32_t ch = char_of(sym);
        if (!ch || (xkb_keysym_to_upper(static_cast<xkb_keysym_t>(sym)) != sym && !lock_safe(kc))) continue;
        strokes.try_emplace(ch, Stroke{kc, combo});
      }
    }
  }

  // The key type for spare keycodes: the one with the most levels that our shift keys reach, each
  // level by some combination, so that one spare keycode holds that many characters. With Caps
  // Lock on, only a type that takes Lock into account keeps the characters' case.
  std::optional<std::pair<int, int>> spare_type() const {
    unsigned usable = ambient & LockMask;
    for (const auto& k : shift_keys) usable |= k.mods;
    std::optional<std::pair<int, int>> best;
    for (int t = 0; t < xkb->map->num_types; ++t) {
      const XkbKeyTypeRec& type = xkb->map->types[t];
      if ((type.mods.mask & ~usable) || ((ambient & LockMask) && !(type.mods.mask & LockMask))) continue;
      if ((best && type.num_levels <= best->second) || type.num_levels > 8) continue;
      unsigned reached = 0;
      for (unsigned combo : combos) reached |= 1u << type_level(type, ambient | mods_of(combo));
      if (reached == (1u << type.num_levels) - 1) best = std::make_pair(t, int(type.num_levels));
    }
    return best;
  }

  static std::optional<Snapshot> take(Display* d) {
    Snapshot s;
    s.xkb.reset(XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd));
    if (!s.xkb) return std::nullopt;
    XkbStateRec state{};
    if (XkbGetState(d, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    s.group = state.group;
    s.ambient = state.locked_mods | state.latched_mods;
    unsigned available = 0;
    for (KeySym sym : kShiftSyms) {
      const auto key = s.modifier_key(sym);
      if (key && key->mods) available |= 1u << s.shift_keys.size();
      s.shift_keys.push_back(key.value_or(ShiftKey{}));
    }
    for (unsigned c = 0; c < (1u << s.shift_keys.size()); ++c)
      if ((c & available) == c) s.combos.push_back(c);
    std::stable_sort(s.combos.begin(), s.combos.end(),
                     [](unsigned a, unsigned b) { return __builtin_popcount(a) < __builtin_popcount(b); });
    s.index();
    return s;
  }
};

KeySym keysym_for(char32_t ch) {
  return ch == '\r' ? XK_Return : ch == '\b' ? XK_BackSpace : xkb_utf32_to_keysym(static_cast<uint32_t>(ch));
}

char32_t char_for(const SyntheticKey& k) {
  return k.kind == SyntheticKey::Kind::Backspace ? U'\b' : k.kind == SyntheticKey::Kind::Enter ? U'\r' : k.character;
}

// One level of a spare keycode.
struct Slot {
  KeyCode code = 0;
  int level = 0;
  auto operator<=>(const Slot&) const = default;
};

class XTestInjector : public KeyInjector {
public:
  explicit XTestInjector(x11::Connection& c) : conn_(c) {}

  int send_ctrl_v() override {
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    release_held_modifiers(d);
    auto snap = Snapshot::take(d);
    if (!snap) return 0;
    const auto ctrl = snap->modifier_key(XK_Control_L);
    const auto v = ctrl_v_key(*snap);
    if (!ctrl || !v) return 0;
    int accepted = 0;
    accepted += XTestFakeKeyEvent(d, ctrl->code, True, CurrentTime) ? 1 : 0;
    accepted += XTestFakeKeyEvent(d, *v, True, CurrentTime) ? 1 : 0;
    accepted += XTestFakeKeyEvent(d, *v, False, CurrentTime) ? 1 : 0;
    accepted += XTestFakeKeyEvent(d, ctrl->code, False, CurrentTime) ? 1 : 0;
    XSync(d, False);
    return accepted;
  }

  int send_keys(const std::vector<SyntheticKey>& keys) override {
    if (keys.empty()) return 0;
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    release_held_modifiers(d);
    auto snap = Snapshot::take(d);
    if (!snap) return 0;
    forget_lost_bindings(*snap);
    Batch batch{d, *snap, {}, {}, {}, 0};
    for (const auto& k : keys) {
      const char32_t ch = char_for(k);
      if (auto it = snap->strokes.find(ch); it != snap->strokes.end()) {
        batch.add(it->second);
        continue;
      }
      auto slot = free_slot(*snap, batch);
      if (!slot) {
        // Every spare holds a character of this part of the batch: type that part first.
        finish(batch);
        slot = free_slot(*snap, batch);
      }
      if (!slot) continue;  // no spare keycodes at all: this character cannot be typed
      const auto stroke = bind(*snap, batch, *slot, ch);
      if (stroke) batch.add(*stroke);
    }
    finish(batch);
    return batch.accepted;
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
  // Keys typed together; the spares they need are bound in one keymap change just before them.
  struct Batch {
    Display* d;
    Snapshot& snap;
    std::vector<Stroke> strokes;
    std::vector<KeyCode> binding;  // spares changed in the keymap copy, not yet sent
    std::vector<KeyCode> typed;    // keycodes of `strokes`; their spare levels are not rebound meanwhile
    int accepted = 0;

    void add(Stroke s) {
      strokes.push_back(s);
      typed.push_back(s.code);
    }
    bool typing(KeyCode code) const { return std::find(typed.begin(), typed.end(), code) != typed.end(); }

    void flush() {
      std::vector<KeyCode> failed;
      if (!binding.empty()) {
        const auto [lo, hi] = std::minmax_element(binding.begin(), binding.end());
        XkbMapChangesRec changes{};
        changes.changed = XkbKeySymsMask;
        changes.first_key_sym = *lo;
        changes.num_key_syms = static_cast<unsigned char>(*hi - *lo + 1);
        x11::ErrorTrap trap(d);
        XkbChangeMap(d, snap.xkb.get(), &changes);
        if (trap.failed()) {
          log()->warn("[Type] Binding {} spare keycodes failed (X error {})", binding.size(), trap.error_code());
          failed = binding;
        }
        binding.clear();
      }
      unsigned held = 0;
      auto hold = [&](unsigned want) {
        for (std::size_t i = 0; i < snap.shift_keys.size(); ++i) {
          const unsigned bit = 1u << i;
          if ((held & bit) != (want & bit))
            XTestFakeKeyEvent(d, snap.shift_keys[i].code, (want & bit) != 0, CurrentTime);
        }
        held = want;
      };
      for (const auto& s : strokes) {
        if (std::find(failed.begin(), failed.end(), s.code) != failed.end()) continue;
        hold(s.shifts);
        accepted += XTestFakeKeyEvent(d, s.code, True, CurrentTime) ? 1 : 0;
        accepted += XTestFakeKeyEvent(d, s.code, False, CurrentTime) ? 1 : 0;
      }
      hold(0);
      XSync(d, False);
    }
  };

  void finish(Batch& batch) {
    batch.flush();
    const auto now = Clock::now();
    for (KeyCode code : batch.typed)
      if (auto it = bound_.find(code); it != bound_.end())
        for (std::size_t level = 0; level < it->second.size(); ++level) used_at_[{code, int(level)}] = now;
    // The target translates what we sent at its own pace; a spare level keeps its character until
    // it has caught up.
    settled_at_ = std::max(settled_at_, now) + kPerKey * batch.strokes.size();
    batch.strokes.clear();
    batch.typed.clear();
  }

  // The Ctrl+V key: the one that gives "v" in the active group, else the first that gives it in
  // any group (applications match shortcuts by keycode when the active group has no Latin letters).
  static std::optional<KeyCode> ctrl_v_key(const Snapshot& snap) {
    for (char32_t ch : {U'v', U'V'})
      if (auto it = snap.strokes.find(ch); it != snap.strokes.end() && it->second.shifts == 0) return it->second.code;
    XkbDescPtr xkb = snap.xkb.get();
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
      const auto kc = static_cast<KeyCode>(code);
      for (int g = 0; g < XkbKeyNumGroups(xkb, kc); ++g)
        if (key_sym(xkb, kc, g, 0) == XK_v) return kc;
    }
    return std::nullopt;
  }

  // Spares we bound that a new keymap (another layout chosen) has taken back.
  void forget_lost_bindings(const Snapshot& snap) {
    XkbDescPtr xkb = snap.xkb.get();
    for (auto it = bound_.begin(); it != bound_.end();) {
      const auto& chars = it->second;
      bool ours = XkbKeyNumGroups(xkb, it->first) == 1 &&
                  XkbKeyGroupWidth(xkb, it->first, 0) == static_cast<int>(chars.size());
      for (std::size_t level = 0; ours && level < chars.size(); ++level)
        ours = char_of(key_sym(xkb, it->first, 0, static_cast<int>(level))) == chars[level];
      it = ours ? std::next(it) : bound_.erase(it);
    }
  }

  // Where the next character goes: a free level of a spare of ours, else an unmapped keycode, else
  // the level of ours used longest ago that this part of the batch does not type.
  std::optional<Slot> free_slot(const Snapshot& snap, const Batch& batch) const {
    for (const auto& [code, chars] : bound_)
      for (std::size_t level = 0; level < chars.size(); ++level)
        if (chars[level] == 0 && snap.lock_safe(code)) return Slot{code, static_cast<int>(level)};
    XkbDescPtr xkb = snap.xkb.get();
    for (int code = xkb->max_key_code; code >= xkb->min_key_code; --code) {
      const auto kc = static_cast<KeyCode>(code);
      if (XkbKeyNumGroups(xkb, kc) == 0 && xkb->map->modmap[kc] == 0 && !bound_.contains(kc)) return Slot{kc, 0};
    }
    std::optional<Slot> oldest;
    for (const auto& [slot, at] : used_at_)
      if (bound_.contains(slot.code) && !batch.typing(slot.code) && snap.lock_safe(slot.code) &&
          (!oldest || at < used_at_.at(*oldest)))
        oldest = slot;
    return oldest;
  }

  // Binds `slot` to type `ch` in the keymap copy, whatever group is active; how to type it then.
  std::optional<Stroke> bind(Snapshot& snap, Batch& batch, Slot slot, char32_t ch) {
    XkbDescPtr xkb = snap.xkb.get();
    auto it = bound_.find(slot.code);
    if (it == bound_.end()) {
      const auto spare_type = snap.spare_type();
      if (!spare_type) return std::nullopt;
      const auto [type, levels] = *spare_type;
      // Room for the symbols first: the resize goes by the key's present width and group count.
      if (!XkbResizeKeySyms(xkb, slot.code, levels)) return std::nullopt;
      it = bound_.emplace(slot.code, std::vector<char32_t>(static_cast<std::size_t>(levels), 0)).first;
      XkbSymMapPtr map = &xkb->map->key_sym_map[slot.code];
      map->kt_index[0] = static_cast<unsigned char>(type);
      map->group_info = XkbSetGroupInfo(1, XkbWrapIntoRange, 0);
      map->width = static_cast<unsigned char>(levels);
    }
    auto& chars = it->second;
    if (const char32_t old = chars[slot.level]; old != 0) {
      snap.strokes.erase(old);
      // Keys typed with the old character may still wait to be translated.
      const auto ready = settled_at_ + kRebindGrace;
      if (Clock::now() < ready) std::this_thread::sleep_until(ready);
    }
    const auto shifts = snap.shifts_for(slot.code, slot.level);
    if (!shifts) return std::nullopt;
    chars[slot.level] = ch;
    KeySym* syms = XkbKeySymsPtr(xkb, slot.code);
    for (std::size_t level = 0; level < chars.size(); ++level)
      syms[level] = chars[level] ? keysym_for(chars[level]) : NoSymbol;
    used_at_[slot] = Clock::now();
    const Stroke stroke{slot.code, *shifts};
    snap.strokes[ch] = stroke;
    if (std::find(batch.binding.begin(), batch.binding.end(), slot.code) == batch.binding.end())
      batch.binding.push_back(slot.code);
    return stroke;
  }

  // Modifiers the user still holds (the hotkey's, typically) would turn our keys into shortcuts.
  static void release_held_modifiers(Display* d) {
    char keys[32];
    XQueryKeymap(d, keys);
    XModifierKeymap* modmap = XGetModifierMapping(d);
    if (!modmap) return;
    for (int i = 0; i < 8 * modmap->max_keypermod; ++i) {
      const KeyCode code = modmap->modifiermap[i];
      if (i / modmap->max_keypermod == LockMapIndex) continue;  // a lock key, not a held one
      if (code && (keys[code / 8] & (1 << (code % 8)))) XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    XFreeModifiermap(modmap);
  }

  x11::Connection& conn_;
  std::map<KeyCode, std::vector<char32_t>> bound_;  // spares bound by us: the character of each level
  std::map<Slot, Clock::time_point> used_at_;       // when each level was last bound or typed
  Clock::time_point settled_at_;                    // when the target should have read all we sent
};

}  // namespace

std::shared_ptr<KeyInjector> xtest_key_injector() {
  auto& c = x11::Connection::shared();
  if (!c.display()) return nullptr;
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(c.display(), &ev, &err, &major, &minor)) return nullptr;
  int xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion, xkb_op = 0, xkb_ev = 0, xkb_err = 0;
  if (!XkbQueryExtension(c.display(), &xkb_op, &xkb_ev, &xkb_err, &xkb_major, &xkb_minor)) return nullptr;
  static auto instance = std::make_shared<XTestInjector>(c);
  return instance;
}

}  // namespace platform
