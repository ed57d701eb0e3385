#pragma once
// A stand-in for the desktop's message dialogs: answers from a script and records every question.
#include <deque>
#include <mutex>
#include <vector>

#include "shell/message_dialogs.hpp"

namespace testing_support {

class ScriptedDialogs : public shell::MessageDialogs {
public:
  // Answers given in order; when the script runs out, the dialog is "closed" (Cancel).
  explicit ScriptedDialogs(std::deque<bool> answers = {}) : answers_(std::move(answers)) {}

  bool ask_ok_cancel(const shell::OkCancelDialog& dialog) override {
    std::lock_guard lock(mutex_);
    asked_.push_back(dialog);
    if (answers_.empty()) return false;
    const bool a = answers_.front();
    answers_.pop_front();
    return a;
  }
  std::vector<shell::OkCancelDialog> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

private:
  mutable std::mutex mutex_;
  std::deque<bool> answers_;
  std::vector<shell::OkCancelDialog> asked_;
};

// Installs dialogs for one test and puts the default back afterwards.
class DialogsScope {
public:
  explicit DialogsScope(std::shared_ptr<shell::MessageDialogs> d) { shell::set_message_dialogs(std::move(d)); }
  ~DialogsScope() { shell::set_message_dialogs(nullptr); }
};

}  // namespace testing_support
