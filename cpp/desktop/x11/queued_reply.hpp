#pragma once
// The reply of one request queued in a write and read later: a request
// queued inside a server grab may not be waited for (server_grab.hpp), so
// its answer is taken by whichever call on the connection reads a reply
// next, through Xlib's handler of replies that no caller waits for. For
// requests whose reply is the plain 32 bytes (GetInputFocus, the X keyboard
// extension's GetState). One request at a time per object; the object is
// registered with the connection while its answer is due, so it must
// outlive that (keep it in a static that is never destroyed).
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <optional>

namespace qv::desktop::x11 {

class QueuedReply {
 public:
  QueuedReply();
  QueuedReply(const QueuedReply&) = delete;
  QueuedReply& operator=(const QueuedReply&) = delete;

  using Bytes = std::array<unsigned char, 32>;

  // Right after the caller queued the request on `dpy`, whose display lock
  // it holds: the reply to that request is kept. A reply due still is
  // dropped unread.
  void expect(Display* dpy);
  // Whether a reply is expected on `dpy` and not taken yet.
  bool due(Display* dpy) const { return dpy_ != nullptr && dpy_ == dpy; }
  // Whether take() would wait for nothing: none is due, or the reply has
  // come in, with what the connection holds read (nothing waited for).
  bool in(Display* dpy);
  // The reply's bytes; reads the connection's replies (one round trip)
  // where it has not come in yet. None when none is due on `dpy`, or the
  // server answered with an error (left to the connection's error
  // handling).
  std::optional<Bytes> take(Display* dpy);
  // Drops a reply expected by the process this one was forked from: its
  // connection is the parent's, which the child never reads.
  void forget() { dpy_ = nullptr; }

 private:
  friend struct QueuedAnswer;

  void dequeue(Display* dpy);

  Display* dpy_ = nullptr;
  std::uint64_t sequence_ = 0;
  bool arrived_ = false;
  std::optional<Bytes> bytes_;
  // Xlib's reply handler (_XAsyncHandler), which only its private header
  // names: a link in the connection's list while the answer is due.
  alignas(void*) unsigned char handler_[3 * sizeof(void*)];
};

}  // namespace qv::desktop::x11
