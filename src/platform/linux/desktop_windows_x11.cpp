#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <vector>

#include "platform/desktop_windows.hpp"
#include "platform/linux/x11_connection.hpp"

namespace platform {

namespace {

class X11DesktopWindows : public DesktopWindows {
public:
  explicit X11DesktopWindows(x11::Connection& c) : conn_(c) {}

  std::optional<WindowId> foreground() override {
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    auto prop = window_property(d, DefaultRootWindow(d), conn_.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (prop.size() < sizeof(long)) return std::nullopt;
    long w = 0;
    std::memcpy(&w, prop.data(), sizeof(long));
    if (w == 0) return std::nullopt;
    return static_cast<WindowId>(w);
  }

  bool exists(WindowId w) override {
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    x11::ErrorTrap trap(d);
    XWindowAttributes attrs;
    const Status ok = XGetWindowAttributes(d, static_cast<Window>(w), &attrs);
    return ok != 0 && !trap.failed();
  }

  std::uint32_t pid_of(WindowId w) override {
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    x11::ErrorTrap trap(d);
    auto prop = window_property(d, static_cast<Window>(w), conn_.atom("_NET_WM_PID"), XA_CARDINAL);
    if (trap.failed() || prop.size() < sizeof(long)) return 0;
    long pid = 0;
    std::memcpy(&pid, prop.data(), sizeof(long));
    return static_cast<std::uint32_t>(pid);
  }

  std::optional<std::string> class_of(WindowId w) override {
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    x11::ErrorTrap trap(d);
    XClassHint hint{nullptr, nullptr};
    const Status ok = XGetClassHint(d, static_cast<Window>(w), &hint);
    std::optional<std::string> out;
    if (ok && hint.res_class && *hint.res_class) out = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (trap.failed()) return std::nullopt;
    return out;
  }

  std::optional<std::string> title_of(WindowId w) override {
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    x11::ErrorTrap trap(d);
    auto utf8 = window_property(d, static_cast<Window>(w), conn_.atom("_NET_WM_NAME"), conn_.atom("UTF8_STRING"));
    if (!trap.failed() && !utf8.empty()) return std::string(utf8.begin(), utf8.end());
    auto legacy = window_property(d, static_cast<Window>(w), XA_WM_NAME, XA_STRING);
    if (trap.failed()) return std::nullopt;
    return std::string(legacy.begin(), legacy.end());
  }

  void activate(WindowId w) override {
    std::lock_guard lock(conn_.mutex());
    Display* d = conn_.display();
    x11::ErrorTrap trap(d);
    const Window win = static_cast<Window>(w);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = conn_.atom("_NET_ACTIVE_WINDOW");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // source: a pager, so the window manager honours the request
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d);
    // Without a cooperating window manager, ask for the focus directly.
    XRaiseWindow(d, win);
    XSetInputFocus(d, win, RevertToParent, CurrentTime);
    XFlush(d);
  }

private:
  static std::vector<unsigned char> window_property(Display* d, Window w, Atom prop, Atom type) {
    Atom actual_type;
    int actual_format;
    unsigned long n_items = 0, bytes_after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> out;
    if (XGetWindowProperty(d, w, prop, 0, 1 << 16, False, type, &actual_type, &actual_format, &n_items,
                           &bytes_after, &data) != Success)
      return out;
    if (data && actual_type == type) {
      // 32-bit properties arrive as longs on the client side.
      const std::size_t unit = actual_format == 32 ? sizeof(long) : static_cast<std::size_t>(actual_format / 8);
      out.assign(data, data + n_items * unit);
    }
    if (data) XFree(data);
    return out;
  }

  x11::Connection& conn_;
};

}  // namespace

std::shared_ptr<DesktopWindows> x11_desktop_windows() {
  auto& c = x11::Connection::shared();
  if (!c.display()) return nullptr;
  static auto instance = std::make_shared<X11DesktopWindows>(c);
  return instance;
}

}  // namespace platform
