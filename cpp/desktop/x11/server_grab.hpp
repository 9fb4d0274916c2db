#pragma once
// The X server held for one connection alone, for one write: no other
// client's request is carried out, XTest input included, between the grab
// and its release, and every other program of the desktop, the window
// manager too, waits meanwhile. So the grab, the requests queued inside it
// and the release leave the process together, in one write of the
// connection's buffer: a process stopped (Ctrl-Z, a debugger) or
// descheduled anywhere has sent all of it or none of it, and the server
// never waits on it. Nothing inside may wait for the server (no request with
// a reply, no XSync), and what is queued inside must fit the buffer, which
// Xlib would otherwise write out in the middle.
//
// A request with a reply may follow the release at once, in the same write:
// the server carries it out before it turns to any other client, so its
// answer shows the server as it was when the grab ended.
#include <X11/Xlib.h>

#include <cstddef>

namespace qv::desktop::x11 {

class ServerGrab {
 public:
  // On `dpy`, whose display lock the caller holds for the whole grab;
  // `most_bytes` is what the caller queues inside at most. Writes out what
  // was queued before, so that the buffer holds the grab from its start;
  // raises core::Error, grabbing nothing, when `most_bytes` would not fit.
  // With `reply_follows` the caller sends a request with a reply right
  // after the release, whose wait writes the buffer out (`most_bytes`
  // counts that request too).
  ServerGrab(Display* dpy, size_t most_bytes, bool reply_follows = false);
  // Queues the release and writes the buffer out, unless a reply follows
  // (and no error unwinds the caller).
  ~ServerGrab();
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;

 private:
  Display* dpy_;
  bool reply_follows_;
  int unwinding_;  // errors already unwinding when the grab began
};

}  // namespace qv::desktop::x11
