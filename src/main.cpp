#include <cstdlib>

#include "lib/run.hpp"
#include "shell/headless_shell.hpp"

// bin_main: the process entry does nothing but call the run routine.
int main() {
  return lib::run([](runtime::Runtime& rt) { return std::make_unique<shell::HeadlessShell>(rt); });
}
