#pragma once
// The keyboard's locked layout group, as the server holds it at one point of
// a write, asked for there and read later, as KeymapLook asks for the keys
// (keymap_look.hpp): a request queued inside a server grab may not be waited
// for, so its answer is taken by whichever call on the connection reads a
// reply next. One look at a time per connection; the object is registered
// with the connection while its answer is due, so it must outlive that.
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

namespace qv::desktop::x11 {

class GroupLook {
 public:
  GroupLook();
  GroupLook(const GroupLook&) = delete;
  GroupLook& operator=(const GroupLook&) = delete;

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
  void forget() { dpy_ = nullptr; }

 private:
  friend struct GroupAnswer;

  void dequeue(Display* dpy);

  Display* dpy_ = nullptr;
  std::uint64_t sequence_ = 0;
  bool arrived_ = false;
  std::optional<unsigned> group_;
  // Xlib's reply handler (_XAsyncHandler), which only its private header
  // names: a link in the connection's list while the answer is due.
  alignas(void*) unsigned char handler_[3 * sizeof(void*)];
};

}  // namespace qv::desktop::x11
