#pragma once
// Reading back what the X server and the window manager did with our windows: input shapes,
// window-manager state, stacking, the active window; and a plain X window that records clicks.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class X11Probe {
public:
  X11Probe() : dpy_(XOpenDisplay(nullptr)) {}
  ~X11Probe() {
    if (catcher_) XDestroyWindow(dpy_, catcher_);
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  Display* display() const { return dpy_; }

  // The input shape's rectangles (window coordinates); none when the window has no shape set.
  std::vector<XRectangle> input_shape(Window w) const {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy_, w, ShapeInput, &count, &ordering);
    std::vector<XRectangle> out(rects, rects + (rects ? count : 0));
    if (rects) XFree(rects);
    return out;
  }

  std::vector<std::string> wm_state(Window w) const {
    std::vector<std::string> out;
    for (Atom a : atoms(w, "_NET_WM_STATE", XA_ATOM)) {
      char* name = XGetAtomName(dpy_, a);
      out.emplace_back(name ? name : "");
      if (name) XFree(name);
    }
    return out;
  }

  // The class part of WM_CLASS; empty when the window has none.
  std::string wm_class(Window w) const {
    XClassHint hint{};
    std::string out;
    if (XGetClassHint(dpy_, w, &hint)) {
      if (hint.res_class) out = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    return out;
  }

  // The images of _NET_WM_ICON: width, height and ARGB pixels (non-premultiplied), rows from the top.
  struct Icon {
    unsigned long width = 0, height = 0;
    std::vector<unsigned long> argb;
  };
  std::vector<Icon> wm_icons(Window w) const {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Icon> out;
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_ICON", False), 0, 1L << 22, False, XA_CARDINAL,
                           &actual, &format, &n, &after, &data) == Success &&
        data && format == 32) {
      auto* v = reinterpret_cast<unsigned long*>(data);
      for (unsigned long i = 0; i + 2 <= n;) {
        Icon icon{v[i], v[i + 1], {}};
        i += 2;
        if (icon.width * icon.height > n - i) break;
        icon.argb.assign(v + i, v + i + icon.width * icon.height);
        i += icon.width * icon.height;
        out.push_back(std::move(icon));
      }
    }
    if (data) XFree(data);
    return out;
  }

  Window active_window() const {
    auto v = atoms(DefaultRootWindow(dpy_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return v.empty() ? 0 : v[0];
  }

  // The child of the root that holds w (its frame, when the window manager reparented it).
  Window top_of(Window w) const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    while (XQueryTree(dpy_, w, &root, &parent, &children, &n)) {
      if (children) XFree(children);
      if (parent == root || parent == 0) return w;
      w = parent;
    }
    return w;
  }

  // Position in the root's stacking order, bottom first; -1 when not found.
  int stacking_index(Window top) const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n)) return -1;
    int index = -1;
    for (unsigned i = 0; i < n; ++i)
      if (children[i] == top) index = static_cast<int>(i);
    if (children) XFree(children);
    return index;
  }

  // A plain window of one colour that never takes the focus and records its button presses.
  Window open_catcher(int x, int y, int w, int h, unsigned long colour) {
    catcher_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), x, y, w, h, 0, 0, colour);
    XSelectInput(dpy_, catcher_, ButtonPressMask | StructureNotifyMask);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(dpy_, catcher_, &hints);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = w;
    size.height = h;
    XSetWMNormalHints(dpy_, catcher_, &size);
    XStoreName(dpy_, catcher_, "catcher");
    XMapWindow(dpy_, catcher_);
    XFlush(dpy_);
    return catcher_;
  }

  // Button presses the catcher has received so far.
  int catcher_presses() {
    XEvent e;
    while (XCheckWindowEvent(dpy_, catcher_, ButtonPressMask | StructureNotifyMask, &e))
      if (e.type == ButtonPress) ++presses_;
      else if (e.type == MapNotify) mapped_ = true;
    return presses_;
  }
  bool catcher_mapped() {
    catcher_presses();
    return mapped_;
  }

  // Asks the window manager to close the window, as its close button or Alt+F4 would.
  void request_close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy_, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // on behalf of the user
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy_);
  }

  void move_pointer(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XFlush(dpy_);
  }
  void click() {
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, False, 20);
    XFlush(dpy_);
  }

private:
  std::vector<Atom> atoms(Window w, const char* property, Atom type) const {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> out;
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 64, False, type, &actual, &format, &n,
                           &after, &data) == Success &&
        data && format == 32) {
      auto* v = reinterpret_cast<unsigned long*>(data);
      out.assign(v, v + n);
    }
    if (data) XFree(data);
    return out;
  }

  Display* dpy_;
  Window catcher_ = 0;
  int presses_ = 0;
  bool mapped_ = false;
};

}  // namespace testing_support
