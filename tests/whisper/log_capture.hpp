#pragma once
// Captures every log line (all targets, debug and up) for tests that check what was logged.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "logging/logger.hpp"

namespace testing_support {

class LogCapture {
public:
  LogCapture() : sink_(std::make_shared<Sink>()) { logging::init("debug", sink_); }
  ~LogCapture() { logging::init("info"); }

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->m);
    return sink_->lines;
  }
  bool contains(const std::string& needle) const {
    for (const auto& l : lines())
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
  std::size_t count(const std::string& needle) const {
    std::size_t n = 0;
    for (const auto& l : lines())
      if (l.find(needle) != std::string::npos) ++n;
    return n;
  }
  void clear() {
    std::lock_guard lock(sink_->m);
    sink_->lines.clear();
    sink_->threads.clear();
  }
  // The threads (their system ids) that logged a line containing the needle.
  std::set<std::size_t> threads_logging(const std::string& needle) const {
    std::lock_guard lock(sink_->m);
    std::set<std::size_t> out;
    for (std::size_t i = 0; i < sink_->lines.size(); ++i)
      if (sink_->lines[i].find(needle) != std::string::npos) out.insert(sink_->threads[i]);
    return out;
  }

private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex m;
    std::vector<std::string> lines;
    std::vector<std::size_t> threads;  // of each line
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(m);
      lines.emplace_back(msg.payload.data(), msg.payload.size());
      threads.push_back(msg.thread_id);
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace testing_support
