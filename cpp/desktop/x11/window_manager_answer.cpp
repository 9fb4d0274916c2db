#include "desktop/x11/window_manager_answer.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

#include "desktop/x11/properties.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::x11 {
namespace {

// How long a window manager may take to list a window that it is taking on:
// the moment between showing and listing it, or a busy moment before it.
constexpr double kTakeOnSeconds = 1.0;

bool supports(Display* dpy, Window root, Atom feature) {
  const auto atoms = long_property(dpy, root, atom(dpy, "_NET_SUPPORTED"), XA_ATOM, 4096);
  return std::find(atoms.begin(), atoms.end(), feature) != atoms.end();
}

}  // namespace

WindowManagerQuestion::WindowManagerQuestion(Window root) {
  {
    // What a window manager that has died leaves on the root (its supported
    // list, the id of its check window) says nothing: only a live one is
    // asked. Read on the engine's connection, whose errors (the check
    // window gone) are trapped; the sync puts what it sent before ours.
    DisplayLock lock;
    // Root windows are the server's: their ids are the same on every
    // connection.
    if (root == 0) root = lock.root();
    if (wm_check_window(lock.display(), root) == 0) return;
    live_ = true;
    XSync(lock.display(), False);
  }
  conn_ = std::make_unique<PrivateDisplay>();
  Display* dpy = conn_->get();
  if (!dpy) return;
  const Atom request = atom(dpy, "_NET_REQUEST_FRAME_EXTENTS");
  if (!supports(dpy, root, request)) return;
  extents_ = atom(dpy, "_NET_FRAME_EXTENTS");
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  probe_ = XCreateWindow(dpy, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWEventMask, &attrs);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = probe_;
  ev.xclient.message_type = request;
  ev.xclient.format = 32;
  XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy);
}

// The probe goes with the connection.
WindowManagerQuestion::~WindowManagerQuestion() = default;

bool WindowManagerQuestion::answered() {
  if (answered_ || probe_ == 0) return answered_;
  Display* dpy = conn_->get();
  while (!answered_ && XPending(dpy)) {
    XEvent in;
    XNextEvent(dpy, &in);
    answered_ = in.type == PropertyNotify && in.xproperty.window == probe_ && in.xproperty.atom == extents_;
  }
  return answered_;
}

bool WindowManagerQuestion::wait(double timeout_s) {
  if (probe_ == 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    if (answered()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(conn_->get()), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

bool window_manager_caught_up(double timeout_s, Window root) {
  return WindowManagerQuestion(root).wait(timeout_s);
}

bool window_manager_listed_more(const std::vector<WindowId>& seen, Window root) {
  if (!window_manager_caught_up(kTakeOnSeconds, root)) return false;
  for (const WindowId id : listed_client_ids(root)) {
    if (std::find(seen.begin(), seen.end(), id) == seen.end()) return true;
  }
  return false;
}

}  // namespace qv::desktop::x11
