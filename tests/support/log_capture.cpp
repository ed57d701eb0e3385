/*
 * Captures log lines for one test by handing a recording spdlog sink and a filter to
 * logging::init, and calls init with the default filter when the capture ends. The Sink appends
 * the logger name, level and payload of each message. Every query takes a snapshot copy under the
 * sink's mutex and then searches or formats that copy, so logging can continue while a test
 * inspects it.
 */
#include "support/log_capture.hpp"

#include "logging/log_filter.hpp"
#include "logging/logger.hpp"

namespace testing_support {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
  // This is the base_sink mutex that is also held around sink_it_, so a snapshot never sees a line
  // half-appended.
  std::vector<LogLine> snapshot() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // log_msg only holds views of the logger name and payload, so both are copied into owned
    // strings.
    lines_.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                      std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

private:
  std::vector<LogLine> lines_;
};

LogCapture::LogCapture(std::string_view filter) : sink_(std::make_shared<Sink>()) { logging::init(filter, sink_); }

// Calls init with only the default filter, without the capture sink.
LogCapture::~LogCapture() { logging::init(logging::kDefaultFilter); }

std::vector<LogLine> LogCapture::lines() const { return sink_->snapshot(); }

// The target is the logger name; target and level must match exactly, while the text only has to
// appear as a substring.
bool LogCapture::has(std::string_view target, spdlog::level::level_enum level, std::string_view text) const {
  for (const auto& l : lines())
    if (l.target == target && l.level == level && l.text.find(text) != std::string::npos) return true;
  return false;
}

std::string LogCapture::dump() const {
  std::string out;
  // Each line reads "target level text", using spdlog's level name.
  for (const auto& l : lines()) out += l.target + " " + std::string(spdlog::level::to_string_view(l.level).data()) + " " + l.text + "\n";
  return out;
}

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> out;
  for (const auto& l : lines()) out.push_back(l.text);
  return out;
}

std::vector<std::string> LogCapture::formatted() const {
  std::vector<std::string> out;
  for (const auto& l : lines()) out.push_back(l.target + ": " + l.text);
  return out;
}

bool LogCapture::contains(std::string_view text) const {
  for (const auto& l : lines())
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace testing_support
