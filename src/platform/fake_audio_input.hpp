#pragma once
// A scripted audio host for tests: devices with given names and configurations whose streams
// deliver what the test pushes, on a thread of their own as a real library would.
#include <atomic>
#include <condition_variable>
#include <future>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/audio_input.hpp"

namespace platform {

struct FakeDeviceScript {
  std::optional<std::string> name;  // none: reading the name fails
  std::optional<StreamConfig> config = StreamConfig{48000, 2, SampleFormat::F32};  // none: no default configuration
  std::string build_error = {};  // not empty: building a stream fails with it
  std::string play_error = {};   // not empty: playing fails with it
};

class FakeInputStream;

class FakeInputDevice : public InputDevice, public std::enable_shared_from_this<FakeInputDevice> {
public:
  explicit FakeInputDevice(FakeDeviceScript script) : script_(std::move(script)) {}

  Result<std::string> name() const override;
  Result<StreamConfig> default_input_config() const override;
  Result<std::unique_ptr<InputStream>> build_input_stream(const StreamConfig& config, DataCallback on_data,
                                                          ErrorCallback on_error) override;

  // Delivers a block to the playing stream (on the stream's thread) and waits until it was handled.
  // False when no stream plays.
  bool push_i16(std::vector<std::int16_t> block);
  bool push_u16(std::vector<std::uint16_t> block);
  bool push_f32(std::vector<float> block);
  bool push_error(std::string text);
  bool has_playing_stream() const;
  int streams_built() const { return streams_built_; }

private:
  friend class FakeInputStream;
  using Job = std::function<void()>;
  bool run_on_stream(Job job);

  FakeDeviceScript script_;
  mutable std::mutex mutex_;
  FakeInputStream* playing_ = nullptr;
  std::atomic<int> streams_built_{0};
};

class FakeAudioHost : public AudioHost {
public:
  std::shared_ptr<FakeInputDevice> add_device(FakeDeviceScript script);
  // Which of the added devices is the default (none: no default device).
  void set_default(std::shared_ptr<FakeInputDevice> device);
  void fail_listing(std::string text) { listing_error_ = std::move(text); }

  std::shared_ptr<InputDevice> default_input_device() override { return default_; }
  Result<std::vector<std::shared_ptr<InputDevice>>> input_devices() override;

private:
  std::vector<std::shared_ptr<FakeInputDevice>> devices_;
  std::shared_ptr<FakeInputDevice> default_;
  std::string listing_error_;
};

}  // namespace platform
