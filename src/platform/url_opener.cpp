/*
 * Holds the process-wide opener in a function-local static guarded by its own mutex, and fills it
 * with the system opener on first use. The recording opener keeps every request it receives and
 * can be told to fail.
 */
#include "platform/url_opener.hpp"

namespace platform {

namespace {
std::mutex& slot_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<UrlOpener>& slot() {
  static std::shared_ptr<UrlOpener> s;
  return s;
}
}  // namespace

void set_url_opener(std::shared_ptr<UrlOpener> opener) {
  std::lock_guard lock(slot_mutex());
  slot() = std::move(opener);
}

std::shared_ptr<UrlOpener> url_opener() {
  std::lock_guard lock(slot_mutex());
  // Installing null with set_url_opener makes the next call build a fresh system opener.
  if (!slot()) slot() = make_system_url_opener();
  return slot();
}

std::expected<void, std::string> RecordingUrlOpener::open(const std::string& url) {
  std::lock_guard lock(mutex_);
  // The address is recorded before the failure check, so a failed request still shows in opened().
  opened_.push_back(url);
  if (!error_.empty()) return std::unexpected(error_);
  return {};
}

void RecordingUrlOpener::fail_with(std::string error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

std::vector<std::string> RecordingUrlOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace platform
