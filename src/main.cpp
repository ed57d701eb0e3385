#include <cstdio>

#include "lib/run.hpp"
#include "shell/gtk/gtk_desktop_seams.hpp"
#include "shell/gtk/gtk_shell.hpp"

// bin_main: the process entry opens the display and calls the run routine on the desktop shell.
int main() {
  if (!shell::gtk::init_display()) {
    std::fputs(
        "sayloom: no display available; set DISPLAY to a running X server (or start a graphical session) "
        "to open the window\n",
        stderr);
    return 1;
  }
  return lib::run([](runtime::Runtime& rt) {
    auto shell = std::make_unique<shell::gtk::GtkShell>(rt);
    shell::gtk::install_desktop_seams(*shell);
    return shell;
  });
}
