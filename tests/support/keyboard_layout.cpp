/*
 * Switches the test X server's keyboard to the chosen XKB layouts for one test and puts the
 * previous settings back afterwards. The constructor first turns `setxkbmap -query` output into
 * restore arguments, then applies the new layouts and locks the requested group and modifiers. The
 * destructor reruns setxkbmap with those arguments and unlocks everything. state() and keymap()
 * read back through the same display connection, which is opened in the constructor and closed
 * only in the destructor.
 */
#include "support/keyboard_layout.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace testing_support {

namespace {
// Collects the command's whole standard output through popen, 256 bytes at a time; an empty string
// comes back when the pipe cannot be opened.
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// "layout:     us" lines of `setxkbmap -query` back into arguments.
std::string restore_arguments(const std::string& query) {
  std::istringstream in(query);
  std::string key, value, args;
  // Reads whitespace-separated pairs, so "layout:     us,de" gives key "layout:" and value
  // "us,de", which becomes " -layout 'us,de'"; for options, the empty "-option ''" first clears
  // any options before the saved ones are added.
  while (in >> key >> value) {
    key.pop_back();  // the colon
    if (key == "rules" || key == "model" || key == "layout" || key == "variant")
      args += " -" + key + " '" + value + "'";
    else if (key == "options")
      args += " -option '' -option '" + value + "'";
  }
  return args;
}

bool lock(Display* d, int group, unsigned mods) {
  if (!XkbLockGroup(d, XkbUseCoreKbd, static_cast<unsigned>(group))) return false;
  // The 0xff mask covers all eight core modifiers, so any modifier not in mods is unlocked.
  if (!XkbLockModifiers(d, XkbUseCoreKbd, 0xff, mods)) return false;
  XSync(d, False);
  XkbStateRec st{};
  // Success means only that the state read back after XSync matches both the group and the
  // modifiers exactly.
  return XkbGetState(d, XkbUseCoreKbd, &st) == Success && st.locked_group == group && st.locked_mods == mods;
}
}  // namespace

KeyboardLayout::KeyboardLayout(const std::string& layouts, int group, unsigned locked_mods) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  restore_ = restore_arguments(command_output("setxkbmap -query 2>/dev/null"));
  // Without restore arguments the previous layout could not be put back, so the layout is left
  // alone and ok_ stays false.
  if (restore_.empty()) return;
  if (std::system(("setxkbmap -layout '" + layouts + "' -variant '' -option ''").c_str()) != 0) return;
  ok_ = lock(display_, group, locked_mods);
}

KeyboardLayout::~KeyboardLayout() {
  if (!display_) return;
  if (!restore_.empty()) (void)std::system(("setxkbmap" + restore_).c_str());
  // Returns to the first group with no locked modifiers, for example Caps Lock off.
  lock(display_, 0, 0);
  XCloseDisplay(display_);
}

KeyboardState KeyboardLayout::state() const {
  XkbStateRec st{};
  XkbGetState(display_, XkbUseCoreKbd, &st);
  return {st.locked_group, st.locked_mods, st.base_mods};
}

std::vector<unsigned long> KeyboardLayout::keymap() const {
  int lo = 0, hi = 0, per = 0;
  XDisplayKeycodes(display_, &lo, &hi);
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(lo), hi - lo + 1, &per);
  // One row per keycode with `per` keysyms each: for example, keycodes 8 to 255 with 7 keysyms per
  // keycode give 248 × 7 = 1736 entries.
  std::vector<unsigned long> out(map, map + (hi - lo + 1) * per);
  XFree(map);
  return out;
}

}  // namespace testing_support
