#pragma once
// The keys down, as the server holds them at one point of a write, asked for
// there and read later: a request queued inside a server grab may not be
// waited for (server_grab.hpp), so its answer is taken by whichever call on
// the connection reads a reply next. One look at a time per connection; the
// object is registered with the connection while its answer is due, so it
// must outlive that (keep it in a static that is never destroyed).
#include <X11/Xlib.h>

#include <bitset>
#include <cstdint>
#include <optional>

namespace qv::desktop::x11 {

class KeymapLook {
 public:
  KeymapLook();
  KeymapLook(const KeymapLook&) = delete;
  KeymapLook& operator=(const KeymapLook&) = delete;

  // Queues the request on `dpy`, whose display lock the caller holds;
  // nothing is written out or waited for. Raises core::Error where a look
  // is due still: take it first, outside any grab.
  void queue(Display* dpy);
  // Whether a look was queued on `dpy` and not taken yet.
  bool due(Display* dpy) const { return dpy_ != nullptr && dpy_ == dpy; }
  // The keys down when the server carried the look out; reads the
  // connection's replies (one round trip) where its answer has not come in
  // yet. None when no look is due on `dpy` or none came (the connection
  // failed). A look queued on a connection since closed is dropped.
  std::optional<std::bitset<256>> take(Display* dpy);
  // Drops a look queued by the process this one was forked from: its
  // connection is the parent's, which the child never reads.
  void forget() { dpy_ = nullptr; }

 private:
  friend struct KeymapAnswer;

  Display* dpy_ = nullptr;
  std::uint64_t sequence_ = 0;
  bool arrived_ = false;
  std::bitset<256> keys_;
  // Xlib's reply handler (_XAsyncHandler), which only its private header
  // names: a link in the connection's list while the answer is due.
  alignas(void*) unsigned char handler_[3 * sizeof(void*)];
};

}  // namespace qv::desktop::x11
