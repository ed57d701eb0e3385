#include "support/log_capture.hpp"

#include "logging/logger.hpp"

namespace testing_support {

LogCapture::LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)) {
  logging::init("debug", sink_);
}

LogCapture::~LogCapture() { logging::init_from_env(); }

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  for (const auto& msg : sink_->last_raw())
    out.push_back(std::string(msg.logger_name.data(), msg.logger_name.size()) + ": " +
                  std::string(msg.payload.data(), msg.payload.size()));
  return out;
}

std::vector<std::string> LogCapture::messages() const {
  std::vector<std::string> out;
  for (const auto& msg : sink_->last_raw()) out.emplace_back(msg.payload.data(), msg.payload.size());
  return out;
}

bool LogCapture::contains(const std::string& text) const {
  for (const auto& l : lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace testing_support
