/*
 * Opens the shared X display once, after XInitThreads, and never frees it. ErrorTrap swaps in a
 * handler that records the error code instead, holding a mutex for its whole life because the X
 * error handler is process-wide.
 */
#include "platform/linux/x11_connection.hpp"

#include <atomic>

namespace platform::x11 {

namespace {
std::once_flag init_once;
std::mutex trap_mutex;
// Per thread, as the handler runs on the thread that syncs, where failed and error_code read it.
thread_local int trapped_error = 0;

int trap_handler(Display*, XErrorEvent* e) {
  trapped_error = e->error_code;
  return 0;
}
}  // namespace

Connection& Connection::shared() {
  // Never deleted, so the display stays open until exit.
  static Connection* c = new Connection();  // lives until the process ends
  return *c;
}

Connection::Connection() {
  std::call_once(init_once, [] { XInitThreads(); });
  display_ = XOpenDisplay(nullptr);
}

Atom Connection::atom(const char* name) { return XInternAtom(display_, name, False); }

ErrorTrap::ErrorTrap(Display* d) : display_(d) {
  // Held until destruction, so only one trap at a time replaces the handler.
  trap_mutex.lock();
  trapped_error = 0;
  previous_ = XSetErrorHandler(trap_handler);
}

ErrorTrap::~ErrorTrap() {
  // Syncing first delivers errors from this trap's requests to trap_handler before the previous
  // handler returns.
  XSync(display_, False);
  XSetErrorHandler(previous_);
  trap_mutex.unlock();
}

bool ErrorTrap::failed() {
  XSync(display_, False);
  return trapped_error != 0;
}

int ErrorTrap::error_code() const { return trapped_error; }

}  // namespace platform::x11
