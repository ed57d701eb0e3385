/*
 * Serves and reads the X11 CLIPBOARD selection as text, through its own display connection and a
 * hidden 1×1 window. A detached thread waits on the X socket and a wake pipe. Under a shared mutex
 * it answers other programs' requests for the owned text, drops ownership when another program
 * takes the clipboard, and passes conversion replies to read_text, which waits on the condition
 * variable. write_text claims ownership; read_text returns its own text directly or asks the owner
 * for UTF8_STRING and waits up to one second. x11_clipboard keeps one instance per process.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/clipboard.hpp"
#include "platform/linux/x11_connection.hpp"

namespace platform {

namespace {

class X11Clipboard : public Clipboard {
public:
  X11Clipboard() {
    x11::Connection::shared();  // makes sure XInitThreads ran first
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    // The window is never shown; it only owns the selection and receives converted data in its
    // property.
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    text_ = XInternAtom(display_, "TEXT", False);
    incoming_ = XInternAtom(display_, "SAYLOOM_CLIPBOARD", False);
    // If the pipe cannot be made, serve polls only the X socket and still looks for events every
    // 200 ms.
    if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    XFlush(display_);
    thread_ = std::thread([this] { serve(); });
    thread_.detach();  // serves the selection for the life of the process
  }

  bool ok() const { return display_ != nullptr; }

  // Holding the mutex keeps the serving thread from handling events while ownership changes.
  // Asking for the owner afterwards tells whether the server granted it. The wake makes serve
  // answer requests without waiting for its timeout.
  std::expected<void, std::string> write_text(const std::string& text) override {
    std::lock_guard lock(mutex_);
    owned_text_ = text;
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XFlush(display_);
    if (XGetSelectionOwner(display_, clipboard_) != window_) {
      owned_text_.reset();
      return std::unexpected(std::string("could not take ownership of the clipboard"));
    }
    wake();
    return {};
  }

  std::expected<std::string, std::string> read_text() override {
    std::unique_lock lock(mutex_);
    // While this window still owns the clipboard, the text comes straight from memory, with no
    // conversion round trip.
    if (owned_text_ && XGetSelectionOwner(display_, clipboard_) == window_) return *owned_text_;
    if (XGetSelectionOwner(display_, clipboard_) == None) return std::unexpected(std::string("the clipboard is empty"));
    reply_.reset();
    // SelectionNotify events are used only while this flag is set, so a late reply to an earlier
    // request cannot fill reply_ outside a wait.
    waiting_ = true;
    // Clears the property first, so old data cannot be taken for the new answer.
    XDeleteProperty(display_, window_, incoming_);
    XConvertSelection(display_, clipboard_, utf8_, incoming_, window_, CurrentTime);
    XFlush(display_);
    wake();
    // wait_for releases the mutex, so the serving thread can lock it and handle the reply.
    const bool got = cv_.wait_for(lock, std::chrono::milliseconds(1000), [&] { return reply_.has_value(); });
    waiting_ = false;
    if (!got) return std::unexpected(std::string("the clipboard owner did not answer"));
    // The outer optional marks that an answer came; an empty inner value means the owner refused,
    // or sent something that is not 8-bit text.
    auto r = std::move(*reply_);
    reply_.reset();
    if (!r) return std::unexpected(std::string("the clipboard holds no text"));
    return *r;
  }

private:
  void wake() {
    if (wake_[1] >= 0) {
      const char b = 1;
      (void)::write(wake_[1], &b, 1);
    }
  }

  // Waits on the X socket and the wake pipe, up to 200 ms per round. It drains up to 64 wake
  // bytes, then handles every queued event under the mutex.
  void serve() {
    const int xfd = ConnectionNumber(display_);
    for (;;) {
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      ::poll(fds, wake_[0] >= 0 ? 2 : 1, 200);
      if (fds[1].revents & POLLIN) {
        char buf[64];
        (void)::read(wake_[0], buf, sizeof buf);
      }
      std::lock_guard lock(mutex_);
      while (XPending(display_)) {
        XEvent ev;
        XNextEvent(display_, &ev);
        handle(ev);
      }
    }
  }

  void handle(XEvent& ev) {
    switch (ev.type) {
      case SelectionRequest: answer_request(ev.xselectionrequest); break;
      case SelectionClear:
        // Another program took the clipboard; forgetting the text makes read_text ask the new
        // owner.
        if (ev.xselectionclear.selection == clipboard_) owned_text_.reset();
        break;
      case SelectionNotify:
        if (waiting_ && ev.xselection.selection == clipboard_) {
          if (ev.xselection.property == None) reply_ = std::optional<std::string>{};
          else reply_ = read_property();
          cv_.notify_all();
        }
        break;
      default: break;
    }
  }

  std::optional<std::string> read_property() {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> out;
    // Reads the whole property and deletes it in the same request. Only 8-bit UTF8_STRING, STRING
    // or TEXT data counts as text.
    if (XGetWindowProperty(display_, window_, incoming_, 0, 1 << 24, True, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data && (type == utf8_ || type == XA_STRING || type == text_) && format == 8)
      out = std::string(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return out;
  }

  // A request without a property gets the target atom as its property. A reply whose property
  // stays None tells the requestor it was refused. TARGETS lists the four supported atoms, and a
  // TEXT request is answered with UTF8_STRING data.
  void answer_request(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    const Atom property = req.property == None ? req.target : req.property;
    if (req.selection == clipboard_ && owned_text_) {
      if (req.target == targets_) {
        const Atom supported[] = {targets_, utf8_, XA_STRING, text_};
        XChangeProperty(display_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(supported), 4);
        reply.property = property;
      } else if (req.target == utf8_ || req.target == XA_STRING || req.target == text_) {
        XChangeProperty(display_, req.requestor, property, req.target == text_ ? utf8_ : req.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(owned_text_->data()),
                        static_cast<int>(owned_text_->size()));
        reply.property = property;
      }
    }
    // With an empty event mask, the event goes to the client that created the requesting window.
    XSendEvent(display_, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0, utf8_ = 0, targets_ = 0, text_ = 0, incoming_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<std::string> owned_text_;
  bool waiting_ = false;
  std::optional<std::optional<std::string>> reply_;
};

}  // namespace

std::shared_ptr<Clipboard> x11_clipboard() {
  // Built once; on first use the function-local static is initialised safely even if several
  // threads call at once. It holds null when no display could be opened.
  static std::shared_ptr<X11Clipboard> instance = [] {
    auto c = std::make_shared<X11Clipboard>();
    return c->ok() ? c : nullptr;
  }();
  return instance;
}

}  // namespace platform
