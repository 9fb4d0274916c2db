#pragma once
// The keys down, and whether another client holds the keyboard grabbed
// (keyboard_grab.hpp), as the server has them at one point of a write, asked
// for there and read later: a request queued inside a server grab may not be
// waited for (server_grab.hpp), so its answer is taken by whichever call on
// the connection reads a reply next. One look at a time per connection; the
// object is registered with the connection while its answer is due, so it
// must outlive that (keep it in a static that is never destroyed).
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "desktop/x11/keyboard_grab.hpp"

namespace qv::desktop::x11 {

class KeymapLook {
 public:
  KeymapLook();
  KeymapLook(const KeymapLook&) = delete;
  KeymapLook& operator=(const KeymapLook&) = delete;

  // Queues the requests on `dpy`, whose display lock the caller holds, and
  // whose question window (grab_question_window) is made already; nothing
  // is written out or waited for. Raises core::Error where a look is due
  // still: take it first, outside any grab.
  void queue(Display* dpy);
  // What queue() adds to the connection's buffer.
  static const size_t kBytes;
  // Whether a look was queued on `dpy` and not taken yet.
  bool due(Display* dpy) const { return dpy_ != nullptr && dpy_ == dpy; }
  // What the server found when it carried the look out; reads the
  // connection's replies (one round trip) where its answers have not come
  // in yet. None when no look is due on `dpy` or no keys came (the
  // connection failed). A look queued on a connection since closed is
  // dropped.
  std::optional<KeyboardSeen> take(Display* dpy);
  // Drops a look queued by the process this one was forked from: its
  // connection is the parent's, which the child never reads.
  void forget() { dpy_ = nullptr; }

 private:
  friend struct KeymapAnswer;

  Display* dpy_ = nullptr;
  std::uint64_t grab_sequence_ = 0, keys_sequence_ = 0;
  bool grab_arrived_ = false, keys_arrived_ = false, keys_came_ = false;
  KeyboardSeen seen_;
  // Xlib's reply handler (_XAsyncHandler), which only its private header
  // names: a link in the connection's list while the answer is due.
  alignas(void*) unsigned char handler_[3 * sizeof(void*)];
};

}  // namespace qv::desktop::x11
