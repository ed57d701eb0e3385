#pragma once
// What a live typing session hands back, and the flag that stops it. Kept apart from the session
// so the shared state can hold both without knowing the session.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace live {

struct LiveOutcome {
  std::string typed_text;  // what live typing typed into the target; empty when nothing
  bool injected = false;   // a keystroke batch was accepted in full
  bool operator==(const LiveOutcome&) const = default;
};

// Raised once to end a session; a session waiting between ticks wakes at once. It belongs to the
// recording whose start opened the session.
class StopFlag {
public:
  explicit StopFlag(std::uint64_t recording_serial = 0) : recording_serial(recording_serial) {}
  const std::uint64_t recording_serial;

  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_.store(true);
    }
    cv_.notify_all();
  }
  bool raised() const { return raised_.load(); }
  // Waits the period out unless the flag is raised; true when it was raised.
  bool wait_for(std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, period, [this] { return raised_.load(); });
  }

private:
  std::atomic<bool> raised_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace live
