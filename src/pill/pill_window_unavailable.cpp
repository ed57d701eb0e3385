// Stands in until the shell's pill window lands.
#include "pill/pill_window.hpp"

namespace pill {
Result<void> create_pill_window(const shell::AppHandle&) {
  return fail(AppError::io("the pill window is not available in this build"));
}
void guard_pill_window(const shell::AppHandle&) {}
}  // namespace pill
