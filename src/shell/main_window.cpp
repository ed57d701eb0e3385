#include "shell/main_window.hpp"

#include <mutex>

namespace shell {

namespace {
std::mutex& slot_mutex() {
  static std::mutex m;
  return m;
}
MainWindowPresenter& slot() {
  static MainWindowPresenter p;
  return p;
}
}  // namespace

void set_main_window_presenter(MainWindowPresenter presenter) {
  std::lock_guard lock(slot_mutex());
  slot() = std::move(presenter);
}

void show_main_window(const AppHandle& app) {
  MainWindowPresenter p;
  {
    std::lock_guard lock(slot_mutex());
    p = slot();
  }
  if (p) p(app);
}

}  // namespace shell
