#pragma once
// Records the events a shell emits, for tests that check names, payloads and order.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/headless_shell.hpp"

namespace testing_support {

struct RecordedEvent {
  std::string name;
  nlohmann::json payload;  // compared as a value; its key order is the shells' business
  std::chrono::steady_clock::time_point at;
};

class EventRecorder {
public:
  shell::EventSink sink();
  std::vector<RecordedEvent> events() const;
  std::vector<std::string> names() const;
  std::vector<RecordedEvent> named(const std::string& name) const;
  // Waits until an event of that name has arrived (count times), or the time-out passes.
  bool wait_for(const std::string& name, std::chrono::milliseconds timeout, std::size_t count = 1) const;
  void clear();

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
};

}  // namespace testing_support
