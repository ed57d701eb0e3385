#pragma once
// What the capability snapshot takes from the audio layer: how many input devices offer at least
// one configuration, and the default input device's name.
#include <optional>
#include <string>

namespace system_caps {

struct InputDeviceSummary {
  unsigned count = 0;                      // 0 when the list cannot be read
  std::optional<std::string> default_name;  // none: no default input device
};

InputDeviceSummary input_device_summary();

}  // namespace system_caps
