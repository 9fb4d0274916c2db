#pragma once
// A plain Xlib top-level window on the test's own connection, as an
// application would make one: pid, title, class and WM_DELETE_WINDOW set,
// filled with one colour. Made for tests run under scripts/desktop.
//
// GoogleTest comes first: Xlib's macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace qv::testing {

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Polls until `cond` holds or 5 s have passed.
inline bool eventually(const std::function<bool()>& cond, double seconds = 5.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Returns once the window manager has handled every event queued for it
// before this point. A new connection gets the ids of the last closed one,
// whose windows the manager may still be letting go of: it acts on those ids
// (puts a frame's client back on the root at the frame's place), which would
// move this test's windows that took them. It answers a frame-extents request
// in turn, by then done with the old windows.
inline void settle_window_manager(Display* d) {
  const Window root = DefaultRootWindow(d);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                     XA_WINDOW, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  if (count == 0) return;  // no window manager runs
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  const Window probe = XCreateWindow(d, root, 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                     CopyFromParent, CWEventMask, &attrs);
  const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(d);
  eventually([&] {
    XEvent ev;
    while (XCheckTypedWindowEvent(d, probe, PropertyNotify, &ev))
      if (ev.xproperty.atom == extents) return true;
    return false;
  });
  XDestroyWindow(d, probe);
  XSync(d, False);
}

inline DisplayPtr open_test_display() {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) throw std::runtime_error("no X display: run the tests under scripts/desktop");
  settle_window_manager(d.get());
  return d;
}

// The window's frame: its ancestor just below the root (the window itself
// when it is a child of the root); 0 when it has gone.
inline Window frame_of(Display* dpy, Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
}

struct WindowOptions {
  std::string title = "qv test window";
  bool net_wm_name = true;       // else only WM_NAME, in Latin-1
  int x = 100, y = 100, width = 320, height = 200;
  unsigned long rgb = 0x3366cc;  // background, 0xRRGGBB on a 24-bit TrueColor screen
  bool override_redirect = false;
  bool delete_protocol = true;
  int border_width = 0;          // an X border, as Xt programs have
  bool net_wm_pid = true;        // else the window names no process
  std::string window_type = "";  // an _NET_WM_WINDOW_TYPE_... atom name, none when empty
  // Set before the window maps, as a program sets them: the window manager
  // reads the state once, as it takes the window on, and writes its own over
  // a state that came later.
  std::string state = "";        // an _NET_WM_STATE_... atom name, none when empty
  Window transient_for = 0;      // none when 0
};

class TestWindow {
 public:
  TestWindow(Display* dpy, const WindowOptions& o) : dpy_(dpy) {
    XSetWindowAttributes attrs{};
    attrs.background_pixel = o.rgb;
    attrs.override_redirect = o.override_redirect ? True : False;
    attrs.event_mask = StructureNotifyMask;
    w_ = XCreateWindow(dpy, DefaultRootWindow(dpy), o.x, o.y, o.width, o.height,
                       static_cast<unsigned>(o.border_width), CopyFromParent, InputOutput,
                       CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &attrs);
    if (o.net_wm_pid) {
      const long pid = ::getpid();
      XChangeProperty(dpy, w_, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (o.net_wm_name) {
      XChangeProperty(dpy, w_, XInternAtom(dpy, "_NET_WM_NAME", False),
                      XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(o.title.data()),
                      static_cast<int>(o.title.size()));
    } else {
      const std::string latin1 = utf8_to_latin1(o.title);
      XChangeProperty(dpy, w_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(latin1.data()),
                      static_cast<int>(latin1.size()));
    }
    if (!o.window_type.empty()) {
      const Atom type = XInternAtom(dpy, o.window_type.c_str(), False);
      XChangeProperty(dpy, w_, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    }
    if (!o.state.empty()) {
      const Atom state = XInternAtom(dpy, o.state.c_str(), False);
      XChangeProperty(dpy, w_, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&state), 1);
    }
    if (o.transient_for) XSetTransientForHint(dpy, w_, o.transient_for);
    XClassHint hint{const_cast<char*>("qvtest"), const_cast<char*>("QvTest")};
    XSetClassHint(dpy, w_, &hint);
    // Placed where asked, not where the window manager would choose.
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = o.x;
    size.y = o.y;
    size.width = o.width;
    size.height = o.height;
    XSetWMNormalHints(dpy, w_, &size);
    if (o.delete_protocol) {
      Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
      XSetWMProtocols(dpy, w_, &del, 1);
    }
    XMapWindow(dpy, w_);
    XSync(dpy, False);
  }
  ~TestWindow() { destroy(); }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  Window id() const { return w_; }

  void destroy() {
    if (w_) {
      XDestroyWindow(dpy_, w_);
      XSync(dpy_, False);
      w_ = 0;
    }
  }

  // The next client message sent to this window, within 5 s.
  std::optional<XClientMessageEvent> client_message() {
    std::optional<XClientMessageEvent> got;
    eventually([&] {
      XEvent ev;
      if (XCheckTypedWindowEvent(dpy_, w_, ClientMessage, &ev)) got = ev.xclient;
      return got.has_value();
    });
    return got;
  }

 private:
  static std::string utf8_to_latin1(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      unsigned char c = s[i];
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
        out.push_back(static_cast<char>(((c & 0x1F) << 6) | (s[++i] & 0x3F)));
      }
    }
    return out;
  }

  Display* dpy_;
  Window w_ = 0;
};

}  // namespace qv::testing
