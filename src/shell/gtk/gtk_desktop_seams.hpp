#pragma once
// The GTK side of two seams that worker threads use: blocking message dialogs and bringing the
// main window forward. Both do their GTK work on the main thread.
#include "shell/gtk/gtk_shell.hpp"

namespace shell::gtk {

// Installs the dialogs and the main-window presenter for this shell (for the process's life).
void install_desktop_seams(GtkShell& shell);

}  // namespace shell::gtk
