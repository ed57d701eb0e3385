#pragma once
// Captures the log lines written while it lives, in the logger's own line format.
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>

#include "logging/logger.hpp"

namespace testing_support {

class LogCapture {
public:
  explicit LogCapture(std::string_view filter = "debug") {
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    logging::init(filter, sink_);
  }
  ~LogCapture() { logging::init("info"); }
  std::string text() const { return out_.str(); }
  // True when a line "<level> <message>" was written.
  bool has(std::string_view level, std::string_view message) const {
    std::istringstream in(out_.str());
    std::string line;
    while (std::getline(in, line)) {
      const bool ends = line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0;
      if (ends && line.find(" " + std::string(level) + " ") != std::string::npos) return true;
    }
    return false;
  }
  bool contains(std::string_view part) const { return out_.str().find(part) != std::string::npos; }
  void clear() { out_.str(""); }

private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace testing_support
