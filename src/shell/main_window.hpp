#pragma once
// Bringing the main window forward (restore, show, focus) from any thread. The desktop shell
// installs the presenter; without one (headless runs) nothing happens. Failures are ignored.
#include <functional>

#include "shell/shell.hpp"

namespace shell {

using MainWindowPresenter = std::function<void(const AppHandle&)>;

void set_main_window_presenter(MainWindowPresenter presenter);
void show_main_window(const AppHandle& app);

}  // namespace shell
