#pragma once
// One shared Xlib connection for the engine, opened on first use from
// $DISPLAY. Every use holds its lock; X errors raised by our requests are
// trapped and never end the process (the handler chains to the one that was
// installed before ours, so a Tk interpreter in the same process keeps its
// own error handling).
#include <mutex>

#include <X11/Xlib.h>

namespace qv::desktop::x11 {

class DisplayLock {
 public:
  DisplayLock();  // raises core::Error when no display can be opened
  ~DisplayLock();
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

  Display* display() const { return dpy_; }
  Window root() const;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  Display* dpy_;
};

// Collects the X errors of the requests made while it lives (it XSyncs on
// leaving a query); `failed()` tells whether any request failed.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool failed();  // syncs, then answers

 private:
  Display* dpy_;
  int previous_count_;
};

Atom atom(Display* dpy, const char* name);

}  // namespace qv::desktop::x11
