#pragma once
// The capture thread's command channel: unbounded, any number of senders, one receiver. The
// receiver learns when every sender is gone; a send fails once the receiver is gone.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace audio::capture {

enum class AudioCommand { Stop };

namespace detail {
struct ChannelState {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<AudioCommand> queue;
  int senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

class CommandSender {
public:
  explicit CommandSender(std::shared_ptr<detail::ChannelState> s) : state_(std::move(s)) { adjust(+1); }
  CommandSender(const CommandSender& o) : state_(o.state_) { adjust(+1); }
  CommandSender(CommandSender&& o) noexcept : state_(std::move(o.state_)) {}
  CommandSender& operator=(CommandSender o) noexcept {
    std::swap(state_, o.state_);
    return *this;
  }
  ~CommandSender() { adjust(-1); }

  // False when the receiver is gone.
  bool send(AudioCommand c) {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(c);
    }
    state_->cv.notify_all();
    return true;
  }

private:
  void adjust(int by) {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->senders += by;
    }
    state_->cv.notify_all();
  }
  std::shared_ptr<detail::ChannelState> state_;
};

enum class RecvStatus { Received, TimedOut, Disconnected };

class CommandReceiver {
public:
  explicit CommandReceiver(std::shared_ptr<detail::ChannelState> s) : state_(std::move(s)) {}
  CommandReceiver(CommandReceiver&&) noexcept = default;
  CommandReceiver(const CommandReceiver&) = delete;
  ~CommandReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
  }

  // Waits up to `limit` for a command; queued commands are delivered before a disconnection.
  std::pair<RecvStatus, AudioCommand> recv_timeout(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait_for(lock, limit, [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (!state_->queue.empty()) {
      const auto c = state_->queue.front();
      state_->queue.pop_front();
      return {RecvStatus::Received, c};
    }
    if (state_->senders == 0) return {RecvStatus::Disconnected, AudioCommand::Stop};
    return {RecvStatus::TimedOut, AudioCommand::Stop};
  }

private:
  std::shared_ptr<detail::ChannelState> state_;
};

inline std::pair<CommandSender, CommandReceiver> make_command_channel() {
  auto s = std::make_shared<detail::ChannelState>();
  return {CommandSender(s), CommandReceiver(s)};
}

}  // namespace audio::capture
