// Stand-in until the desktop shell's pill lands: there is no pill window to re-assert.
// The shell's pill replaces this file.
#include "logging/logger.hpp"
#include "pill/pill.hpp"

namespace pill {

void guard_pill_window(const shell::AppHandle&) { logging::get("sayloom_lib::pill")->debug("No pill window to guard"); }

}  // namespace pill
