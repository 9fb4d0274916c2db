#include "desktop/x11/focus_look.hpp"

#include <new>

// The connection's request queue and reply handlers, which only Xlib's own
// header names.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qv::desktop::x11 {

static_assert(sizeof(_XAsyncHandler) <= 3 * sizeof(void*), "Xlib's reply handler does not fit its place");
static_assert(FocusLook::kBytes == sz_xReq);

namespace {

_XAsyncHandler* handler_of(unsigned char* place) { return std::launder(reinterpret_cast<_XAsyncHandler*>(place)); }

}  // namespace

struct FocusAnswer {
  // Called by Xlib, under its own lock, for each reply it reads that no
  // caller waits for, until one handler takes it.
  static Bool take(Display* dpy, xReply* rep, char* buf, int len, XPointer data) {
    auto* look = reinterpret_cast<FocusLook*>(data);
    if (X_DPY_GET_LAST_REQUEST_READ(dpy) != look->sequence_) return False;
    look->arrived_ = true;
    // Left to the connection's error handling; no focus comes.
    if (rep->generic.type == X_Error) return False;
    xGetInputFocusReply answer;
    const auto* got = reinterpret_cast<const xGetInputFocusReply*>(
        _XGetAsyncReply(dpy, reinterpret_cast<char*>(&answer), rep, buf, len,
                        (SIZEOF(xGetInputFocusReply) - SIZEOF(xReply)) >> 2, True));
    look->focus_ = got->focus;
    return True;
  }
};

FocusLook::FocusLook() { new (handler_) _XAsyncHandler{}; }

void FocusLook::dequeue(Display* dpy) {
  LockDisplay(dpy);
  DeqAsyncHandler(dpy, handler_of(handler_));
  UnlockDisplay(dpy);
  dpy_ = nullptr;
}

void FocusLook::queue(Display* dpy) {
  if (dpy_ == dpy) dequeue(dpy);
  dpy_ = dpy;
  arrived_ = false;
  focus_.reset();
  _XAsyncHandler* h = handler_of(handler_);
  LockDisplay(dpy);
  xReq* req = nullptr;
  GetEmptyReq(GetInputFocus, req);
  (void)req;
  sequence_ = X_DPY_GET_REQUEST(dpy);
  h->next = dpy->async_handlers;
  h->handler = &FocusAnswer::take;
  h->data = reinterpret_cast<XPointer>(this);
  dpy->async_handlers = h;
  UnlockDisplay(dpy);
}

std::optional<Window> FocusLook::take(Display* dpy) {
  if (dpy_ == nullptr) return std::nullopt;
  if (dpy_ != dpy) {
    // Its connection was closed: nothing is registered with this one.
    dpy_ = nullptr;
    return std::nullopt;
  }
  if (!arrived_) XSync(dpy, False);
  dequeue(dpy);
  return focus_;
}

}  // namespace qv::desktop::x11
