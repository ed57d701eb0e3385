#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "lib/run.hpp"
#include "lib/setup.hpp"
#include "platform/single_instance.hpp"
#include "shell/gtk/gtk_desktop_seams.hpp"
#include "shell/gtk/gtk_shell.hpp"

// bin_main: a later launch hands its arguments to the running instance and ends; the first one
// opens the display and calls the run routine on the desktop shell.
int main(int argc, char** argv) {
  platform::Launch launch{std::vector<std::string>(argv + 1, argv + argc), {}};
  lib::set_process_args(launch.args);
  std::error_code ec;
  launch.cwd = std::filesystem::current_path(ec).string();
  std::unique_ptr<platform::SingleInstance> instance;
  if (auto folder = platform::instance_folder(); !folder) {
    std::fprintf(stderr, "sayloom: running without the single-instance check: %s\n", folder.error().display().c_str());
  } else if (auto claim = platform::claim_instance(*folder, launch); !claim) {
    std::fprintf(stderr, "sayloom: could not reach the running instance: %s\n", claim.error().display().c_str());
    return 1;
  } else if (!claim->primary) {
    return 0;  // the running instance took the launch
  } else {
    instance = std::move(claim->primary);
  }

  if (!shell::gtk::init_display()) {
    std::fputs(
        "sayloom: no display available; set DISPLAY to a running X server (or start a graphical session) "
        "to open the window\n",
        stderr);
    return 1;
  }
  return lib::run([&instance](runtime::Runtime& rt) {
    auto shell = std::make_unique<shell::gtk::GtkShell>(rt);
    shell::gtk::install_desktop_seams(*shell);
    shell->set_single_instance(std::move(instance));
    return shell;
  });
}
