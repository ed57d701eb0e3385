#pragma once
// The microphone as the capture code sees it: the system's default input device, the input
// devices with the names users see, a device's default configuration, and input streams whose
// data and error callbacks run on the audio library's own thread. Dropping a stream stops it:
// once its destructor returns, no callback of it runs again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_error.hpp"

namespace platform {

// Sample formats in the order and with the names log lines and error texts use.
enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };
std::string_view name_of(SampleFormat f);

struct StreamConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
};

// One block of interleaved samples, in the format the stream was built for.
using SampleBlock = std::variant<std::span<const std::int16_t>, std::span<const std::uint16_t>, std::span<const float>>;
using DataCallback = std::function<void(SampleBlock)>;
// A stream failure, as the library's displayable text; may come any number of times.
using ErrorCallback = std::function<void(const std::string&)>;

class InputStream {
public:
  virtual ~InputStream() = default;
  // Starts delivering data; the library's error text on failure.
  virtual Result<void> play() = 0;
};

class InputDevice {
public:
  virtual ~InputDevice() = default;
  virtual Result<std::string> name() const = 0;
  virtual Result<StreamConfig> default_input_config() const = 0;
  // Only I16, U16 and F32 streams can be built.
  virtual Result<std::unique_ptr<InputStream>> build_input_stream(const StreamConfig& config, DataCallback on_data,
                                                                  ErrorCallback on_error) = 0;
};

class AudioHost {
public:
  virtual ~AudioHost() = default;
  // Null when the system has no default input device (or no sound server).
  virtual std::shared_ptr<InputDevice> default_input_device() = 0;
  // The devices that can record, in the library's order.
  virtual Result<std::vector<std::shared_ptr<InputDevice>>> input_devices() = 0;
};

// The process-wide host: PulseAudio (also PipeWire's PulseAudio server) unless a test set another.
std::shared_ptr<AudioHost> audio_host();
void set_audio_host(std::shared_ptr<AudioHost> host);
// The PulseAudio host.
std::shared_ptr<AudioHost> pulse_audio_host();

}  // namespace platform
