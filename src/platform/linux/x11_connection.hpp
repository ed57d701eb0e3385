#pragma once
// One X display connection shared by the window queries and key injection, used under a mutex,
// with X errors turned into return values instead of the default handler ending the process.
#include <X11/Xlib.h>

#include <mutex>
#include <string>

namespace platform::x11 {

class Connection {
public:
  // The process-wide connection to DISPLAY; null display when none can be opened.
  static Connection& shared();

  Display* display() const { return display_; }
  std::mutex& mutex() { return mutex_; }
  Atom atom(const char* name);

private:
  Connection();
  Display* display_ = nullptr;
  std::mutex mutex_;
};

// Catches X errors raised while it lives (on any connection) and reports whether one happened.
class ErrorTrap {
public:
  explicit ErrorTrap(Display* d);
  ~ErrorTrap();
  // Syncs with the server and reports whether an error arrived since construction.
  bool failed();
  int error_code() const;

private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace platform::x11
