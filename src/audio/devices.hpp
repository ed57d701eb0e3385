#pragma once
// The input devices the pages offer for the microphone choice.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"

namespace audio {

struct AudioDevice {
  std::string name;
  bool is_default = false;
};

// {"name": …, "is_default": …} in that order.
void to_json(nlohmann::ordered_json& j, const AudioDevice& d);

// Every device that can record, in the library's order; entries named like the default device
// are marked. Only a failed listing is an error. Asks the library afresh on every call.
Result<std::vector<AudioDevice>> get_audio_devices();

}  // namespace audio
