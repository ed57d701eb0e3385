/*
 * Holds one process-wide MessageDialogs behind a mutex, starting as an implementation that answers
 * every question false.
 */
#include "shell/message_dialogs.hpp"

#include <mutex>

namespace shell {

namespace {
class NoDialogs : public MessageDialogs {
public:
  bool ask_ok_cancel(const OkCancelDialog&) override { return false; }
};

std::mutex& slot_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<MessageDialogs>& slot() {
  static std::shared_ptr<MessageDialogs> s = std::make_shared<NoDialogs>();
  return s;
}
}  // namespace

void set_message_dialogs(std::shared_ptr<MessageDialogs> dialogs) {
  std::lock_guard lock(slot_mutex());
  // Passing null resets to the refusing default, so message_dialogs() never returns null.
  slot() = dialogs ? std::move(dialogs) : std::make_shared<NoDialogs>();
}

std::shared_ptr<MessageDialogs> message_dialogs() {
  std::lock_guard lock(slot_mutex());
  // The returned shared_ptr keeps the implementation alive for the caller even if another thread
  // replaces it meanwhile.
  return slot();
}

}  // namespace shell
