// "pill-position.json" as found on disk: the file is ours, but anyone can edit it.
#include "fuzz_input.hpp"
#include "pill/pill_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto position = pill::parse_pill_position(fuzz::as_text(data, size));
  if (!position) return 0;
  // What was accepted is written and read back to the same position.
  const auto again = pill::parse_pill_position(pill::write_pill_position(*position));
  if (!again || !(*again == *position)) __builtin_trap();
  return 0;
}
