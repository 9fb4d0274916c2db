#pragma once
// A private X connection for the clipboard's owner and readers: they read
// events, which the engine's shared connection never does, and must not wait
// behind its lock. The X errors of these connections (a requestor window
// gone mid-transfer, a bogus atom in another program's answer) are dropped
// instead of ending the process; other connections' errors go on to the
// handler that was there before.
#include <X11/Xlib.h>

#include <memory>

#include "desktop/x11/display.hpp"

namespace qv::desktop::clipboard {

class Connection {
 public:
  Connection();  // core::Error when no display can be opened
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* get() const { return dpy_; }

 private:
  std::unique_ptr<x11::PrivateDisplay> own_;
  Display* dpy_;
};

}  // namespace qv::desktop::clipboard
