/*
 * Starts the receiver program as a child process, passing the output file path, WM class and
 * title, then polls the desktop until the child owns the foreground window and the output file
 * exists. text() reads that file whole, and wait_for_text polls it until it matches. kill() and
 * the destructor end and reap the child, and the destructor also deletes the file.
 */
#include "support/receiver_window.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace testing_support {

ReceiverWindow::ReceiverWindow(const std::string& wm_class, const std::string& title,
                               const std::filesystem::path& executable) {
  std::random_device rd;
  // A random number in the file name keeps receivers started at the same time from sharing one
  // output file.
  out_ = std::filesystem::temp_directory_path() / ("receiver-" + std::to_string(rd()) + ".txt");
  pid_ = ::fork();
  // Child branch: exit status 127 signals that exec failed.
  if (pid_ == 0) {
    ::execl(executable.c_str(), executable.c_str(), out_.c_str(), wm_class.c_str(), title.c_str(), nullptr);
    ::_exit(127);
  }
  auto windows = platform::x11_desktop_windows();
  // Without desktop windows, window_ stays empty and ready() is false, though the child keeps
  // running until kill().
  if (!windows) return;
  // Polls every 20 ms for up to 10 s, checking both that the foreground window belongs to the
  // child and that the file exists.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto fg = windows->foreground(); fg && windows->pid_of(*fg) == static_cast<std::uint32_t>(pid_) &&
                                         std::filesystem::exists(out_)) {
      window_ = *fg;
      // The file appears once the window has the keyboard focus; a moment more for the text view.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ReceiverWindow::~ReceiverWindow() {
  kill();
  std::error_code ec;
  std::filesystem::remove(out_, ec);
}

void ReceiverWindow::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Resetting the pid makes a second kill(), such as the destructor's, do nothing.
    pid_ = -1;
  }
}

std::string ReceiverWindow::text() const {
  // A file that is missing or cannot be read yields an empty string.
  std::ifstream in(out_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string ReceiverWindow::wait_for_text(const std::string& expected, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last;
  while (std::chrono::steady_clock::now() < deadline) {
    last = text();
    if (last == expected) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Returns the last text seen so a failing test can show it; a timeout of zero or less returns an
  // empty string.
  return last;
}

}  // namespace testing_support
