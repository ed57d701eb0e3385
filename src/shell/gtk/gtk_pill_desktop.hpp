#pragma once
// The pill window and its pop-up menu on GTK 3 / X11.
#include <memory>

#include "pill/pill_desktop.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace shell::gtk {

// The pill window: undecorated, transparent, always on top, never focused.
WindowConfig pill_window_config(bool visible);

std::shared_ptr<pill::PillDesktop> make_gtk_pill_desktop(GtkShell& shell);

}  // namespace shell::gtk
