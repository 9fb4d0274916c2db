#pragma once
// The keyboard's locked layout group, as the server holds it at one point of
// a write, asked for there and read later, as KeymapLook asks for the keys
// (keymap_look.hpp; queued_reply.hpp). One look at a time per connection;
// the object is registered with the connection while its answer is due, so
// it must outlive that.
#include <X11/Xlib.h>

#include <cstddef>
#include <optional>

#include "desktop/x11/queued_reply.hpp"

namespace qv::desktop::x11 {

class GroupLook {
 public:
  // What queue() adds to the connection's buffer.
  static constexpr size_t kBytes = 8;

  // Queues the request on `dpy`, whose display lock the caller holds and
  // whose X keyboard extension is in use already; nothing is written out or
  // waited for. A look due still is dropped unread.
  void queue(Display* dpy);
  // The locked group when the server carried the look out; reads the
  // connection's replies (one round trip) where its answer has not come in
  // yet. None when no look is due on `dpy` or none came.
  std::optional<unsigned> take(Display* dpy);
  // Drops a look queued by the process this one was forked from.
  void forget() { reply_.forget(); }

 private:
  QueuedReply reply_;
};

}  // namespace qv::desktop::x11
