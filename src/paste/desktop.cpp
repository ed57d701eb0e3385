#include "paste/desktop.hpp"

#include <mutex>

namespace paste {

namespace {
std::mutex& slot_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<Desktop>& slot() {
  static std::shared_ptr<Desktop> d;
  return d;
}
}  // namespace

std::shared_ptr<const Desktop> desktop() {
  std::lock_guard lock(slot_mutex());
  if (!slot()) {
    auto d = std::make_shared<Desktop>();
    d->windows = platform::x11_desktop_windows();
    d->clipboard = platform::x11_clipboard();
    d->keys = platform::xtest_key_injector();
    slot() = d;
  }
  return slot();
}

void set_desktop(Desktop d) {
  std::lock_guard lock(slot_mutex());
  slot() = std::make_shared<Desktop>(std::move(d));
}

}  // namespace paste
