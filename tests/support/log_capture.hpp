#pragma once
// Captures every log line (all targets, debug and up) while it lives; restores the logger after.
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

namespace testing_support {

class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  // The message texts, oldest first.
  std::vector<std::string> messages() const;
  // "target: message" for each line.
  std::vector<std::string> lines() const;
  bool contains(const std::string& text) const;  // any line holding the text

private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace testing_support
