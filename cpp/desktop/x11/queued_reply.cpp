#include "desktop/x11/queued_reply.hpp"

#include <cstring>
#include <new>

// The connection's request queue and reply handlers, which only Xlib's own
// header names.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qv::desktop::x11 {

static_assert(sizeof(_XAsyncHandler) <= 3 * sizeof(void*), "Xlib's reply handler does not fit its place");
static_assert(sizeof(QueuedReply::Bytes) == SIZEOF(xReply));

namespace {

_XAsyncHandler* handler_of(unsigned char* place) { return std::launder(reinterpret_cast<_XAsyncHandler*>(place)); }

}  // namespace

struct QueuedAnswer {
  // Called by Xlib, under its own lock, for each reply it reads that no
  // caller waits for, until one handler takes it.
  static Bool take(Display* dpy, xReply* rep, char* buf, int len, XPointer data) {
    auto* look = reinterpret_cast<QueuedReply*>(data);
    if (X_DPY_GET_LAST_REQUEST_READ(dpy) != look->sequence_) return False;
    look->arrived_ = true;
    if (rep->generic.type == X_Error) return False;
    // With no words beyond the plain reply, Xlib answers where the reply
    // lies in its buffer, copying nothing.
    QueuedReply::Bytes bytes{};
    const char* got = _XGetAsyncReply(dpy, reinterpret_cast<char*>(bytes.data()), rep, buf, len, 0, True);
    std::memcpy(bytes.data(), got, bytes.size());
    look->bytes_ = bytes;
    return True;
  }
};

QueuedReply::QueuedReply() { new (handler_) _XAsyncHandler{}; }

void QueuedReply::dequeue(Display* dpy) {
  LockDisplay(dpy);
  DeqAsyncHandler(dpy, handler_of(handler_));
  UnlockDisplay(dpy);
  dpy_ = nullptr;
}

void QueuedReply::expect(Display* dpy) {
  if (dpy_ == dpy) dequeue(dpy);
  dpy_ = dpy;
  arrived_ = false;
  bytes_.reset();
  _XAsyncHandler* h = handler_of(handler_);
  LockDisplay(dpy);
  sequence_ = X_DPY_GET_REQUEST(dpy);
  h->next = dpy->async_handlers;
  h->handler = &QueuedAnswer::take;
  h->data = reinterpret_cast<XPointer>(this);
  dpy->async_handlers = h;
  UnlockDisplay(dpy);
}

bool QueuedReply::in(Display* dpy) {
  if (!due(dpy)) return true;
  // Replies that came are handed to their handlers as the events are read.
  if (!arrived_) XEventsQueued(dpy, QueuedAfterReading);
  return arrived_;
}

std::optional<QueuedReply::Bytes> QueuedReply::take(Display* dpy) {
  if (dpy_ == nullptr) return std::nullopt;
  if (dpy_ != dpy) {
    // Its connection was closed: nothing is registered with this one.
    dpy_ = nullptr;
    return std::nullopt;
  }
  if (!arrived_) XSync(dpy, False);
  dequeue(dpy);
  return bytes_;
}

}  // namespace qv::desktop::x11
