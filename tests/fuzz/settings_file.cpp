// "settings.json" as found on disk: whatever a crash, an editor or another version left there.
#include "fuzz_input.hpp"
#include "settings/app_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = settings::AppSettings::deserialize(fuzz::as_text(data, size));
  if (!parsed) return 0;
  // What was accepted is written and read back to the same record.
  auto again = settings::AppSettings::deserialize(settings::AppSettings::serialize(*parsed));
  if (!again || !(*again == *parsed)) __builtin_trap();
  return 0;
}
