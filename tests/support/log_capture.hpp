#pragma once
// Records every log line (target, level, text) through the logger's extra sink while it lives.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace testing_support {

struct LogLine {
  std::string target;
  spdlog::level::level_enum level;
  std::string text;
};

class LogCapture {
public:
  explicit LogCapture(std::string_view filter = "sayloom=debug,info");
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  // Whether a line of that target and level contains the text.
  bool has(std::string_view target, spdlog::level::level_enum level, std::string_view text) const;
  // Every line's text joined by newlines, for failure messages.
  std::string dump() const;
  // The texts alone, oldest first.
  std::vector<std::string> messages() const;
  // "target: text" for each line.
  std::vector<std::string> formatted() const;
  // Whether any line's text contains the text.
  bool contains(std::string_view text) const;

private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace testing_support
