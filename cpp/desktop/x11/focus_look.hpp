#pragma once
// The X input focus as the server has it at one point of a write, asked for
// there and read later (queued_reply.hpp): a keystroke's own grab asks where
// its keys went, and the answer comes in with the next round trip that the
// connection makes anyway (the look at the focus before the next
// keystroke), instead of one of its own. One look at a time per connection;
// the object is registered with the connection while its answer is due, so
// it must outlive that.
#include <X11/Xlib.h>

#include <cstddef>
#include <optional>

#include "desktop/x11/queued_reply.hpp"

namespace qv::desktop::x11 {

class FocusLook {
 public:
  // What queue() adds to the connection's buffer.
  static constexpr size_t kBytes = 4;

  // Queues the request on `dpy`, whose display lock the caller holds;
  // nothing is written out or waited for. A look due still is dropped
  // unread.
  void queue(Display* dpy);
  // Whether take() would wait for nothing (QueuedReply::in).
  bool in(Display* dpy) { return reply_.in(dpy); }
  // The focus window (None, PointerRoot or a window) when the server
  // carried the look out; reads the connection's replies (one round trip)
  // where its answer has not come in yet. None when no look is due on
  // `dpy` or none came.
  std::optional<Window> take(Display* dpy);
  // Drops a look queued by the process this one was forked from.
  void forget() { reply_.forget(); }

 private:
  QueuedReply reply_;
};

}  // namespace qv::desktop::x11
