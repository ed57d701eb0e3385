// The recording commands and the microphone list.
#include "audio/capture.hpp"
#include "audio/devices.hpp"
#include "shell/commands/command_groups.hpp"

namespace shell::commands {

void register_audio_commands(CommandTable& t) {
  t.add("start_recording", bind_body(&audio::capture::start_recording, {}));
  t.add("stop_recording", bind_body(&audio::capture::stop_recording, {}));
  t.add("get_audio_devices", bind_body(&audio::get_audio_devices, {}));
}

}  // namespace shell::commands
