/*
 * Collects shell events in arrival order, each with its name, payload and time of arrival, behind
 * one mutex. The sink pushes events and wakes the condition variable, wait_for blocks on it, and
 * the read methods return copies taken under the lock.
 */
#include "support/event_recorder.hpp"

#include <algorithm>

namespace testing_support {

shell::EventSink EventRecorder::sink() {
  // The sink captures this, so the recorder must outlive every shell that holds the sink.
  return [this](const std::string& name, const nlohmann::ordered_json& payload) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({name, payload, std::chrono::steady_clock::now()});
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    cv_.notify_all();
  };
}

std::vector<RecordedEvent> EventRecorder::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> EventRecorder::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : events_) out.push_back(e.name);
  return out;
}

std::vector<RecordedEvent> EventRecorder::named(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedEvent> out;
  std::copy_if(events_.begin(), events_.end(), std::back_inserter(out), [&](const auto& e) { return e.name == name; });
  return out;
}

bool EventRecorder::wait_for(const std::string& name, std::chrono::milliseconds timeout, std::size_t count) const {
  std::unique_lock lock(mutex_);
  // Counts every matching event since the last clear, including those recorded before the call;
  // false means the time-out passed first.
  return cv_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                  [&](const auto& e) { return e.name == name; })) >= count;
  });
}

void EventRecorder::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace testing_support
