#pragma once
// A window that takes pings (_NET_WM_PING) and answers them as a test says,
// for the tests of waiting until an application has read its keys.
#include "x11_test_window.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace qv::testing {

// The connection of the windows below, one for all: the process knows a
// window by its id and its program, and each connection would make the same
// ids again, all of this process.
inline Display* pinged_display() {
  static Display* dpy = open_test_display().release();
  return dpy;
}

// A window that lists the ping protocol and answers as the test says: its
// first ping at once and each later one after `delay_s`, or none while
// `silent`. A thread of its own, as an application's; one at a time.
class Pinged {
 public:
  Pinged() : window_(pinged_display(), WindowOptions{}) {
    Atom ping = XInternAtom(pinged_display(), "_NET_WM_PING", False);
    XSetWMProtocols(pinged_display(), window_.id(), &ping, 1);
    XSync(pinged_display(), False);
    thread_ = std::thread([this] { answer(); });
  }
  ~Pinged() {
    stop_ = true;
    thread_.join();
  }
  Window id() const { return window_.id(); }
  std::atomic<bool> silent{false};
  std::atomic<double> delay_s{0};

 private:
  void answer() {
    Display* dpy = pinged_display();
    const Window root = DefaultRootWindow(dpy);
    while (!stop_) {
      XEvent ev;
      if (!XCheckTypedWindowEvent(dpy, window_.id(), ClientMessage, &ev)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if (silent) continue;
      if (answered_++ > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay_s.load()));
      ev.xclient.window = root;
      XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
      XFlush(dpy);
    }
  }
  TestWindow window_;
  std::atomic<bool> stop_{false};
  int answered_ = 0;
  std::thread thread_;
};

}  // namespace qv::testing
