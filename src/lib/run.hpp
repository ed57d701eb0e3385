#pragma once
// The run routine: logger, crash hook, shared state, shell registrations, the configuration built
// on its own 8 MiB thread, then the shell's event loop.
#include <functional>
#include <memory>

#include "shell/shell.hpp"

namespace runtime {
class Runtime;
}

namespace lib {

// Makes the shell the process runs on; the desktop build passes the GTK shell, tests a headless one.
using ShellFactory = std::function<std::unique_ptr<shell::Shell>(runtime::Runtime&)>;

// Returns the process exit status.
int run(const ShellFactory& make_shell);

// The pieces the run routine hands to the shell, in registration order (tests inspect them).
shell::ShellBuilder make_builder(state::SharedAppState state);

// Builds the configuration on a named thread with an 8 MiB stack and joins it.
std::shared_ptr<const shell::AppContext> build_context_on_config_thread();

}  // namespace lib
