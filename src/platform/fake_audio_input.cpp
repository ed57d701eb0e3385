#include "platform/fake_audio_input.hpp"

namespace platform {

// Runs the callbacks on its own thread, like a library's callback thread.
class FakeInputStream : public InputStream {
public:
  // The worker starts at construction, but jobs reach it only once play has made this stream the
  // device's target.
  FakeInputStream(std::shared_ptr<FakeInputDevice> device, StreamConfig config, DataCallback on_data,
                  ErrorCallback on_error)
      : device_(std::move(device)), config_(config), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {
    thread_ = std::thread([this] { loop(); });
  }

  // Clearing the device's target under the device lock waits out any push in progress and blocks
  // new ones. Stopping and joining the worker then ends all callbacks before the destructor
  // returns.
  ~FakeInputStream() override {
    {
      std::lock_guard lock(device_->mutex_);
      if (device_->playing_ == this) device_->playing_ = nullptr;
    }
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  Result<void> play() override {
    // A scripted play error fails play and leaves the stream unplayed. Otherwise this stream
    // replaces any earlier one as the push target.
    if (!device_->script_.play_error.empty()) return fail(AppError::audio(device_->script_.play_error));
    std::lock_guard lock(device_->mutex_);
    device_->playing_ = this;
    return {};
  }

  // Queues a job and waits for it; false once the stream is stopping.
  bool run(std::function<void()> job) {
    // The promise is held by shared_ptr because the queued lambda must be copyable to fit in
    // std::function, and a promise is move-only.
    auto done = std::make_shared<std::promise<void>>();
    auto fut = done->get_future();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      jobs_.push_back([job = std::move(job), done] {
        job();
        done->set_value();
      });
    }
    cv_.notify_all();
    // Blocks until the worker has run the job, so the callback has returned by the time push_*
    // does.
    fut.wait();
    return true;
  }

  const DataCallback& on_data() const { return on_data_; }
  const ErrorCallback& on_error() const { return on_error_; }

private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // Jobs already queued when stopping_ is set still run; only an empty queue ends the loop.
      cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping: no callback runs after the drop
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // Unlocked during the job so run() and the destructor can take the lock while a callback
      // runs.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::shared_ptr<FakeInputDevice> device_;
  StreamConfig config_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

Result<std::string> FakeInputDevice::name() const {
  if (!script_.name) return fail(AppError::audio("The requested device is no longer available."));
  return *script_.name;
}

Result<StreamConfig> FakeInputDevice::default_input_config() const {
  if (!script_.config) return fail(AppError::audio("The requested stream configuration is not supported by the device."));
  return *script_.config;
}

Result<std::unique_ptr<InputStream>> FakeInputDevice::build_input_stream(const StreamConfig& config,
                                                                         DataCallback on_data,
                                                                         ErrorCallback on_error) {
  if (!script_.build_error.empty()) return fail(AppError::audio(script_.build_error));
  // Counts only successful builds; a scripted build error returns before the count.
  ++streams_built_;
  // shared_from_this keeps the device alive as long as any stream built from it.
  return std::make_unique<FakeInputStream>(shared_from_this(), config, std::move(on_data), std::move(on_error));
}

bool FakeInputDevice::run_on_stream(Job job) {
  // Holding the device lock while the job runs keeps the stream from being dropped meanwhile.
  std::lock_guard lock(mutex_);
  // Without a playing stream, the job is dropped and false is returned.
  if (!playing_) return false;
  return playing_->run([job = std::move(job)] { job(); });
}

bool FakeInputDevice::push_i16(std::vector<std::int16_t> block) {
  // The span points into the job's own copy of the block and is valid only while the callback
  // runs.
  return run_on_stream([this, block = std::move(block)] { playing_->on_data()(std::span<const std::int16_t>(block)); });
}
bool FakeInputDevice::push_u16(std::vector<std::uint16_t> block) {
  return run_on_stream([this, block = std::move(block)] { playing_->on_data()(std::span<const std::uint16_t>(block)); });
}
bool FakeInputDevice::push_f32(std::vector<float> block) {
  return run_on_stream([this, block = std::move(block)] { playing_->on_data()(std::span<const float>(block)); });
}
// Errors take the same path and reach the error callback on the stream's worker thread.
bool FakeInputDevice::push_error(std::string text) {
  return run_on_stream([this, text = std::move(text)] { playing_->on_error()(text); });
}
bool FakeInputDevice::has_playing_stream() const {
  std::lock_guard lock(mutex_);
  return playing_ != nullptr;
}

std::shared_ptr<FakeInputDevice> FakeAudioHost::add_device(FakeDeviceScript script) {
  auto d = std::make_shared<FakeInputDevice>(std::move(script));
  devices_.push_back(d);
  return d;
}

void FakeAudioHost::set_default(std::shared_ptr<FakeInputDevice> device) { default_ = std::move(device); }

Result<std::vector<std::shared_ptr<InputDevice>>> FakeAudioHost::input_devices() {
  // A scripted listing error fails the whole listing. Otherwise the added devices come back in the
  // order added, regardless of which one set_default chose.
  if (!listing_error_.empty()) return fail(AppError::audio(listing_error_));
  return std::vector<std::shared_ptr<InputDevice>>(devices_.begin(), devices_.end());
}

}  // namespace platform
