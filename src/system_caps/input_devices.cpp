/*
 * Counts input devices that report a default input configuration and reads the default device's
 * name; an unreadable list leaves the count at 0.
 */
#include "system_caps/input_devices.hpp"

#include "platform/audio_input.hpp"

namespace system_caps {

InputDeviceSummary input_device_summary() {
  InputDeviceSummary out;
  auto host = platform::audio_host();
  if (auto devices = host->input_devices()) {
    for (const auto& d : *devices)
      if (d && d->default_input_config()) ++out.count;
  }
  if (auto def = host->default_input_device()) {
    if (auto name = def->name()) out.default_name = *name;
  }
  return out;
}

}  // namespace system_caps
