/*
 * Queues a QueryPointer request straight into Xlib's buffer and links a handler into the display's
 * list, so nothing waits here for the reply. When Xlib reads it later, the handler knows it by its
 * sequence number and stores the answer in the heap-held State, which answer() copies out. The
 * destructor unlinks the handler before that State is freed.
 */
#include "desktop/x11/queued_pointer_query.hpp"

// Xlib's request queue and reply handlers, which only its own header names.
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#undef min
#undef max

namespace qv::desktop::x11 {

struct QueuedPointerQuery::State {
  _XAsyncHandler handler{};
  unsigned long sequence = 0;
  std::optional<Answer> answer;
};

namespace {

Bool take_reply(Display* dpy, xReply* rep, char* buf, int len, XPointer data) {
  auto* state = reinterpret_cast<QueuedPointerQuery::State*>(data);
  // False leaves the reply to the other handlers in the list.
  if (dpy->last_request_read != state->sequence) return False;
  // An error goes the usual way, to the error handler.
  if (rep->generic.type == X_Error) return False;
  xQueryPointerReply reply;
  // Both sizes are 32 bytes, so no extra words are asked for and the result may point into Xlib's
  // own buffer: read through r, not reply.
  const auto* r = reinterpret_cast<const xQueryPointerReply*>(
      _XGetAsyncReply(dpy, reinterpret_cast<char*>(&reply), rep, buf, len,
                      (SIZEOF(xQueryPointerReply) - SIZEOF(xReply)) >> 2, False));
  state->answer = QueuedPointerQuery::Answer{r->root,  r->rootX,          r->rootY,
                                            r->mask,  r->child,          r->sameScreen != 0,
                                            r->winX,  r->winY};
  return True;
}

}  // namespace

QueuedPointerQuery::QueuedPointerQuery(Display* dpy, Window window)
    : dpy_(dpy), state_(std::make_unique<State>()) {
  static_assert(kBytes == sz_xResourceReq);
  LockDisplay(dpy);
  xResourceReq* req = nullptr;
  GetResReq(QueryPointer, window, req);
  (void)req;
  // Read under the same lock as the request was queued: a request queued in between would move the
  // number on and the reply would never match.
  state_->sequence = dpy->request;
  state_->handler.next = dpy->async_handlers;
  state_->handler.handler = take_reply;
  state_->handler.data = reinterpret_cast<XPointer>(state_.get());
  dpy->async_handlers = &state_->handler;
  UnlockDisplay(dpy);
}

QueuedPointerQuery::~QueuedPointerQuery() {
  LockDisplay(dpy_);
  DeqAsyncHandler(dpy_, &state_->handler);
  UnlockDisplay(dpy_);
}

std::optional<QueuedPointerQuery::Answer> QueuedPointerQuery::answer() const {
  return state_->answer;
}

}  // namespace qv::desktop::x11
