#pragma once
// The X server held for one connection alone: no other client's request is
// carried out, XTest input included, until the grab is let go, which happens
// however the scope ends (an error, an interrupt) and, for a process that is
// killed, with its connection. Every other program of the desktop, the
// window manager too, waits meanwhile: a grab lasts no longer than a few
// requests, and nothing inside it waits for another client.
#include <X11/Xlib.h>

namespace qv::desktop::x11 {

class ServerGrab {
 public:
  // On `dpy`, whose display lock the caller holds for the whole grab.
  explicit ServerGrab(Display* dpy);
  // On the engine's shared connection, taking the display lock only to grab
  // and to let go, so that the scope takes it and leaves it as it goes.
  ServerGrab();
  ~ServerGrab();
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;

 private:
  Display* dpy_ = nullptr;  // none: the shared connection, locked on the way
};

}  // namespace qv::desktop::x11
