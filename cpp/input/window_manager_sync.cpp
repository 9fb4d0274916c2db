#include "input/window_manager_sync.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::input {

namespace {

bool supports(Display* dpy, Atom feature) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), supported, 0, 4096, False, XA_ATOM, &type,
                         &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return false;
  }
  const Atom* atoms = reinterpret_cast<const Atom*>(data);
  const bool found = format == 32 && std::find(atoms, atoms + count, feature) != atoms + count;
  XFree(data);
  return found;
}

}  // namespace

bool window_manager_caught_up(double timeout_s) {
  {
    // What a window manager that has died leaves on the root (its supported
    // list, the id of its check window) says nothing: only a live one is
    // waited for. Read on the engine's connection, whose errors (the check
    // window gone) are trapped.
    desktop::x11::DisplayLock lock;
    if (desktop::x11::wm_check_window(lock.display(), lock.root()) == 0) return false;
  }
  // A connection of our own: the answer comes as an event, and the engine's
  // shared connection reads none.
  desktop::x11::PrivateDisplay conn;
  Display* dpy = conn.get();
  if (!dpy) return false;
  const Atom request = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
  if (!supports(dpy, request)) return false;
  const Window root = DefaultRootWindow(dpy);
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  const Window probe = XCreateWindow(dpy, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                     CopyFromParent, CWEventMask, &attrs);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = probe;
  ev.xclient.message_type = request;
  ev.xclient.format = 32;
  XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy);

  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  bool answered = false;
  while (!answered) {
    while (!answered && XPending(dpy)) {
      XEvent in;
      XNextEvent(dpy, &in);
      answered = in.type == PropertyNotify && in.xproperty.window == probe &&
                 in.xproperty.atom == extents;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (answered || left.count() <= 0) break;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
  XDestroyWindow(dpy, probe);
  return answered;
}

}  // namespace qv::input
