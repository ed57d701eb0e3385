// The recording commands, the microphone list and the microphone test.
#include "audio/capture.hpp"
#include "audio/devices.hpp"
#include "hotkeys/mic_test.hpp"
#include "shell/commands/command_groups.hpp"

namespace shell::commands {

void register_audio_commands(CommandTable& t) {
  t.add("start_recording", bind_body(&audio::capture::start_recording, {}));
  t.add("stop_recording", bind_body(&audio::capture::stop_recording, {}));
  t.add("get_audio_devices", bind_body(&audio::get_audio_devices, {}));
  t.add("run_test_transcription", bind_body(&hotkeys::run_test_transcription, {}));
}

}  // namespace shell::commands
