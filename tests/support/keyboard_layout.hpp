#pragma once
// The test X server's keyboard: a layout (and locked group) chosen for one test and the previous
// layout put back afterwards, plus what a test checks after typing: the keyboard's state and keymap.
#include <string>
#include <vector>

struct _XDisplay;

namespace testing_support {

struct KeyboardState {
  int locked_group = 0;
  unsigned locked_mods = 0;
  unsigned base_mods = 0;  // modifiers of keys held down
  bool operator==(const KeyboardState&) const = default;
};

class KeyboardLayout {
public:
  // setxkbmap with these layouts (comma-separated groups), then locks `group` (0 = the first) and
  // the modifiers `locked_mods` (LockMask for Caps Lock).
  explicit KeyboardLayout(const std::string& layouts, int group = 0, unsigned locked_mods = 0);
  ~KeyboardLayout();
  KeyboardLayout(const KeyboardLayout&) = delete;
  KeyboardLayout& operator=(const KeyboardLayout&) = delete;

  bool ok() const { return ok_; }
  KeyboardState state() const;
  // Every keycode's core keysyms: equal before and after typing when no spare keycode was bound.
  std::vector<unsigned long> keymap() const;

private:
  _XDisplay* display_ = nullptr;
  std::string restore_;  // the setxkbmap arguments of the layout before
  bool ok_ = false;
};

}  // namespace testing_support
