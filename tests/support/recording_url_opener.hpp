#pragma once
// A URL opener that records every argument vector instead of starting a program, and answers
// with a scripted error when one is set.
#include <mutex>

#include "platform/url_opener.hpp"

namespace testing_support {

class RecordingUrlOpener : public platform::UrlOpener {
public:
  std::expected<void, std::string> open(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(argv);
    if (!error_.empty()) return std::unexpected(error_);
    return {};
  }
  void fail_with(std::string error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }
  std::vector<std::vector<std::string>> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> opened_;
  std::string error_;
};

}  // namespace testing_support
