// Hotkey texts from the pages and from the settings file.
#include "fuzz_input.hpp"
#include "platform/global_shortcuts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto shortcut = platform::parse_hotkey(fuzz::as_text(data, size));
  if (!shortcut) {
    (void)shortcut.error().debug();
    return 0;
  }
  // A combination's own text names the same combination.
  auto again = platform::parse_hotkey(shortcut->canonical_text());
  if (!again || again->id() != shortcut->id()) __builtin_trap();
  return 0;
}
