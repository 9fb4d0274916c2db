#pragma once
// One shared Xlib connection for the engine, opened on first use from
// $DISPLAY. Every use holds its lock; X errors raised by our requests are
// trapped and never end the process (the handler chains to the one that was
// installed before ours, so a Tk interpreter in the same process keeps its
// own error handling).
//
// A child forked without exec (a script's multiprocessing worker) shares the
// parent's connections but must never write to them, and must not keep them
// alive once the parent has gone: what the server ties to a connection (the
// windows that mark keycodes lent, the clipboard's owner) ends with it. So
// the child closes its copies of the engine's connections, the shared one
// and every PrivateDisplay, without a word to the server, and opens its own
// when it needs one.
#include <sys/types.h>

#include <mutex>
#include <string>
#include <string_view>

#include <X11/Xlib.h>

namespace qv::desktop::x11 {

class DisplayLock {
 public:
  DisplayLock();  // raises core::Error when no display can be opened
  // Waits no longer than `patience_s` for the lock (core::Error then): for
  // the ends of the process, where a thread stopped with it held would
  // otherwise keep it for good.
  explicit DisplayLock(double patience_s);
  // Takes it only where no other thread holds it: owns() tells. For a
  // caller that holds the GIL, since a thread that holds the lock may be
  // waiting for the GIL (a Ctrl-C check while it waits for another script).
  explicit DisplayLock(std::try_to_lock_t);
  ~DisplayLock();
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

  bool owns() const { return lock_.owns_lock(); }
  Display* display() const { return dpy_; }
  Window root() const;

 private:
  void connect();

  std::unique_lock<std::recursive_timed_mutex> lock_;
  Display* dpy_;
};

// A connection of the engine's own beside the shared one (for events, or not
// to wait behind the shared one's lock), opened from $DISPLAY and closed
// with the object; get() is null when none could be opened.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  Display* get() const { return dpy_; }

 private:
  Display* dpy_;
  pid_t pid_;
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
  // Answers without a sync, once the reply of a request sent after the
  // requests in question has been read: the server answers in order.
  bool failed_before_reply() const;

 private:
  Display* dpy_;
  int previous_count_;
  unsigned long first_serial_;  // of the first request made while it lives
};

Atom atom(Display* dpy, const char* name);

// The display a display name names, whatever its screen: ":0.1" and
// "unix:0" are ":0".
std::string display_of(std::string_view name);

}  // namespace qv::desktop::x11
