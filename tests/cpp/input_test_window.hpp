#pragma once
// A plain Xlib window that records the pointer and key events it receives,
// on the test's own connection, in front and with the keyboard focus.
// GoogleTest comes first: Xlib's macros would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "desktop/x11/windows.hpp"
#include "x11_test_window.hpp"

namespace qv::testing {

class InputWindow {
 public:
  static constexpr long kAllInput = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                    ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                    StructureNotifyMask;

  // `listen` false: a window nobody listens on for input.
  explicit InputWindow(Display* dpy, bool listen = true, int x = 300, int y = 300)
      : dpy_(dpy) {
    WindowOptions o;
    o.x = x;
    o.y = y;
    o.width = 400;
    o.height = 300;
    o.title = "qv input test";
    window_ = std::make_unique<TestWindow>(dpy, o);
    XSelectInput(dpy, id(), listen ? kAllInput : StructureNotifyMask);
    XSync(dpy, False);
    // The window manager can be busy a while after many keymap changes:
    // each makes it grab its key bindings again.
    const bool shown = eventually(
        [&] {
          XWindowAttributes a{};
          return XGetWindowAttributes(dpy, id(), &a) && a.map_state == IsViewable;
        },
        30.0);
    EXPECT_TRUE(shown) << "the input test window was not mapped";
    // In front and focused, through the window manager as a user would.
    desktop::x11::activate(id(), 2.0);
    Window child = 0;
    XTranslateCoordinates(dpy, id(), DefaultRootWindow(dpy), 0, 0, &left, &top, &child);
    drain();
  }

  Window id() const { return window_->id(); }
  Display* display() const { return dpy_; }

  // Lists the ping protocol and answers each ping when read_until comes to
  // it, after the keys that came before it, as a toolkit does: the engine
  // keeps the keycodes it lent until they are read, however late this reader
  // gets to them.
  void answer_pings() {
    Atom ping = XInternAtom(dpy_, "_NET_WM_PING", False);
    XSetWMProtocols(dpy_, id(), &ping, 1);
    XSync(dpy_, False);
    pings_ = true;
  }

  void drain() {
    XSync(dpy_, False);
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
    }
    events.clear();
  }

  // Reads events until `done` holds or `seconds` have passed; keeps the
  // keyboard mapping fresh as the server changes it, as an application does.
  bool read_until(const std::function<bool(const std::vector<XEvent>&)>& done,
                  double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == ClientMessage && pings_) {
          const Window root = DefaultRootWindow(dpy_);
          ev.xclient.window = root;
          XSendEvent(dpy_, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
          XFlush(dpy_);
          continue;
        }
        if (ev.type == MappingNotify) {
          XRefreshKeyboardMapping(&ev.xmapping);
          continue;
        }
        if (ev.type == KeyPress) keysyms.push_back(keysym_now(ev.xkey));
        events.push_back(ev);
      }
      if (done(events)) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The keysym of a press in the server's mapping of this moment. Xlib's
  // own copy of the mapping is refreshed on its own schedule, which under
  // load can lag behind a keycode lent and given back in between.
  KeySym keysym_now(const XKeyEvent& key) {
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(key.keycode), 1, &per);
    if (syms == nullptr) return NoSymbol;
    const int level = (key.state & ShiftMask) ? 1 : 0;
    KeySym ks = level < per ? syms[level] : NoSymbol;
    if (ks == NoSymbol && per > 0) ks = syms[0];
    XFree(syms);
    return ks;
  }

  std::vector<XEvent> of_type(int type) const {
    std::vector<XEvent> out;
    for (const XEvent& e : events) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }

  static std::function<bool(const std::vector<XEvent>&)> count_of(int type, size_t n) {
    return [type, n](const std::vector<XEvent>& evs) {
      size_t k = 0;
      for (const XEvent& e : evs) k += e.type == type;
      return k >= n;
    };
  }

  int left = 0, top = 0;  // the window's origin on the screen
  std::vector<XEvent> events;
  std::vector<KeySym> keysyms;  // of the key presses, in order, read as they came

 private:
  Display* dpy_;
  bool pings_ = false;
  std::unique_ptr<TestWindow> window_;
};

}  // namespace qv::testing
