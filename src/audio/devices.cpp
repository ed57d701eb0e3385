/*
 * Lists input devices for the microphone choice: the default device's name is read first, then
 * each named device is marked default when its name matches; devices without a readable name are
 * dropped.
 */
#include "audio/devices.hpp"

#include "platform/audio_input.hpp"

namespace audio {

void to_json(nlohmann::ordered_json& j, const AudioDevice& d) { j = {{"name", d.name}, {"is_default", d.is_default}}; }

Result<std::vector<AudioDevice>> get_audio_devices() {
  auto host = platform::audio_host();
  std::string default_name;
  if (auto d = host->default_input_device())
    if (auto n = d->name()) default_name = *n;

  auto devices = host->input_devices();
  if (!devices) return fail(devices.error());
  std::vector<AudioDevice> out;
  for (auto& d : *devices) {
    auto name = d->name();
    if (!name) continue;
    out.push_back({*name, *name == default_name});
  }
  return out;
}

}  // namespace audio
