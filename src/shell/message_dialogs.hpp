#pragma once
// Blocking message dialogs for code that runs on a worker thread. The desktop shell installs an
// implementation that shows the dialog on its main thread and waits for the answer; without one,
// every question is answered "no", so nothing is ever agreed to on the user's behalf.
#include <memory>
#include <string>

namespace shell {

enum class DialogKind { Info, Warning, Error };

struct OkCancelDialog {
  DialogKind kind = DialogKind::Info;
  std::string title;
  std::string message;
};

class MessageDialogs {
public:
  virtual ~MessageDialogs() = default;
  // True only when the user chose OK; closing the dialog counts as Cancel. Never on the main thread.
  virtual bool ask_ok_cancel(const OkCancelDialog& dialog) = 0;
};

void set_message_dialogs(std::shared_ptr<MessageDialogs> dialogs);
std::shared_ptr<MessageDialogs> message_dialogs();

}  // namespace shell
