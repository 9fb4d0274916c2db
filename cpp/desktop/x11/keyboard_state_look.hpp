#pragma once
// The keyboard's layout group and modifiers, as the server holds them at one
// point of a write, asked for there and read later, as KeymapLook asks for
// the keys (keymap_look.hpp; queued_reply.hpp): the group a person locked
// before a keystroke, the modifiers and group shift a keystroke's key went
// out with. One look at a time per object; the object is registered with the
// connection while its answer is due, so it must outlive that.
#include <X11/Xlib.h>

#include <cstddef>
#include <optional>

#include "desktop/x11/queued_reply.hpp"

namespace qv::desktop::x11 {

struct KeyboardStateSeen {
  unsigned group = 0;         // the group in effect
  unsigned locked_group = 0;  // the group locked
  unsigned held_mods = 0;     // the modifiers set or latched, not locked
  unsigned latched_mods = 0;  // of those, the latched ones
  int latched_group = 0;      // a group latched (signed), within `group`
};

class KeyboardStateLook {
 public:
  // What queue() adds to the connection's buffer.
  static constexpr size_t kBytes = 8;

  // Queues the request on `dpy`, whose display lock the caller holds and
  // whose X keyboard extension is in use already; nothing is written out or
  // waited for. A look due still is dropped unread.
  void queue(Display* dpy);
  // What the server held when it carried the look out; reads the
  // connection's replies (one round trip) where its answer has not come in
  // yet. None when no look is due on `dpy` or none came.
  std::optional<KeyboardStateSeen> take(Display* dpy);
  // Drops a look queued by the process this one was forked from.
  void forget() { reply_.forget(); }

 private:
  QueuedReply reply_;
};

}  // namespace qv::desktop::x11
