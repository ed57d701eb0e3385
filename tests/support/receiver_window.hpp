#pragma once
// Starts the test receiver window (a GTK text view) and reads back what it received.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/desktop_windows.hpp"

namespace testing_support {

class ReceiverWindow {
public:
  // Starts the receiver (a copy of it at `executable`, if given) and waits until it is the
  // foreground window.
  explicit ReceiverWindow(const std::string& wm_class = "TextReceiver", const std::string& title = "Receiver",
                          const std::filesystem::path& executable = SAYLOOM_TEXT_RECEIVER);
  ~ReceiverWindow();

  bool ready() const { return window_.has_value(); }
  platform::WindowId window() const { return *window_; }
  pid_t pid() const { return pid_; }
  std::string text() const;
  // Waits until the received text equals the expected one; returns the last text seen.
  std::string wait_for_text(const std::string& expected, std::chrono::milliseconds timeout) const;
  void kill();

private:
  std::filesystem::path out_;
  pid_t pid_ = -1;
  std::optional<platform::WindowId> window_;
};

}  // namespace testing_support
