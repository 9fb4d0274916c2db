#include "input/key_reader.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>

#include "desktop/x11/display.hpp"

namespace qv::input {

namespace {

using desktop::WindowId;

bool takes_pings(Display* dpy, Window w, Atom ping) {
  Atom* protocols = nullptr;
  int n = 0;
  bool found = false;
  if (XGetWMProtocols(dpy, w, &protocols, &n)) {
    for (int i = 0; i < n; ++i) found = found || protocols[i] == ping;
    XFree(protocols);
  }
  return found;
}

// `w` or its nearest ancestor below the root that takes pings; 0 for none.
WindowId pinged_window(WindowId start) {
  if (start == 0) return 0;
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  desktop::x11::ErrorTrap trap(dpy);
  const Atom ping = desktop::x11::atom(dpy, "_NET_WM_PING");
  Window w = static_cast<Window>(start);
  while (w != 0 && w != lock.root()) {
    if (takes_pings(dpy, w, ping)) return trap.failed() ? 0 : w;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    w = parent;
  }
  return 0;
}

}  // namespace

// A connection of our own: the answer comes as an event on the root window,
// and the engine's shared connection reads no events.
struct KeyReader::Connection {
  Display* dpy = nullptr;
  ~Connection() {
    if (dpy) XCloseDisplay(dpy);
  }
};

KeyReader::KeyReader(WindowId w) : window_(w) {}
KeyReader::KeyReader(KeyReader&&) noexcept = default;
KeyReader& KeyReader::operator=(KeyReader&&) noexcept = default;
KeyReader::~KeyReader() = default;

KeyReader KeyReader::focused() {
  Window focus = 0;
  {
    desktop::x11::DisplayLock lock;
    int revert = 0;
    XGetInputFocus(lock.display(), &focus, &revert);
    if (focus == PointerRoot) focus = 0;
  }
  return KeyReader(pinged_window(focus));
}

KeyReader KeyReader::of_window(WindowId w) { return KeyReader(pinged_window(w)); }

bool KeyReader::caught_up(double timeout_s) {
  if (window_ == 0) return false;
  if (!conn_) {
    conn_ = std::make_unique<Connection>();
    conn_->dpy = XOpenDisplay(nullptr);
    if (!conn_->dpy) return false;
    XSelectInput(conn_->dpy, DefaultRootWindow(conn_->dpy), SubstructureNotifyMask);
    XSync(conn_->dpy, False);
  }
  Display* dpy = conn_->dpy;
  const Window root = DefaultRootWindow(dpy);
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
  const long stamp = ++stamp_;
  {
    // Sent on the engine's connection, whose errors (a window gone
    // meanwhile) are trapped; our own only reads the answer.
    desktop::x11::DisplayLock lock;
    desktop::x11::ErrorTrap trap(lock.display());
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = static_cast<Window>(window_);
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(ping);
    ev.xclient.data.l[1] = stamp;
    ev.xclient.data.l[2] = static_cast<long>(window_);
    XSendEvent(lock.display(), static_cast<Window>(window_), False, NoEventMask, &ev);
    if (trap.failed()) return false;
  }

  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    while (XPending(dpy)) {
      XEvent in;
      XNextEvent(dpy, &in);
      if (in.type == ClientMessage && in.xclient.window == root &&
          in.xclient.message_type == protocols &&
          static_cast<Atom>(in.xclient.data.l[0]) == ping && in.xclient.data.l[1] == stamp &&
          static_cast<WindowId>(in.xclient.data.l[2]) == window_) {
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

}  // namespace qv::input
