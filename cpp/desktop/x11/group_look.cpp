#include "desktop/x11/group_look.hpp"

#include <X11/XKBlib.h>

#include <new>

// The connection's request queue and reply handlers, which only Xlib's own
// header names, and the extension's wire forms.
#include <X11/Xlibint.h>
#include <X11/extensions/XKBproto.h>
#undef min
#undef max

namespace qv::desktop::x11 {

static_assert(sizeof(_XAsyncHandler) <= 3 * sizeof(void*), "Xlib's reply handler does not fit its place");
static_assert(GroupLook::kBytes == sz_xkbGetStateReq);

namespace {

_XAsyncHandler* handler_of(unsigned char* place) { return std::launder(reinterpret_cast<_XAsyncHandler*>(place)); }

}  // namespace

struct GroupAnswer {
  // Called by Xlib, under its own lock, for each reply it reads that no
  // caller waits for, until one handler takes it.
  static Bool take(Display* dpy, xReply* rep, char* buf, int len, XPointer data) {
    auto* look = reinterpret_cast<GroupLook*>(data);
    if (X_DPY_GET_LAST_REQUEST_READ(dpy) != look->sequence_) return False;
    look->arrived_ = true;
    // Left to the connection's error handling; no group comes.
    if (rep->generic.type == X_Error) return False;
    xkbGetStateReply answer;
    const auto* got = reinterpret_cast<const xkbGetStateReply*>(
        _XGetAsyncReply(dpy, reinterpret_cast<char*>(&answer), rep, buf, len,
                        (SIZEOF(xkbGetStateReply) - SIZEOF(xReply)) >> 2, True));
    look->group_ = got->lockedGroup;
    return True;
  }
};

GroupLook::GroupLook() { new (handler_) _XAsyncHandler{}; }

void GroupLook::dequeue(Display* dpy) {
  LockDisplay(dpy);
  DeqAsyncHandler(dpy, handler_of(handler_));
  UnlockDisplay(dpy);
  dpy_ = nullptr;
}

void GroupLook::queue(Display* dpy) {
  if (dpy_ == dpy) dequeue(dpy);
  int opcode = 0;
  // Answered from what the connection keeps once the extension is in use.
  if (!XkbQueryExtension(dpy, &opcode, nullptr, nullptr, nullptr, nullptr)) return;
  dpy_ = dpy;
  arrived_ = false;
  group_.reset();
  _XAsyncHandler* h = handler_of(handler_);
  LockDisplay(dpy);
  xkbGetStateReq* req = nullptr;
  GetReq(kbGetState, req);
  req->reqType = static_cast<CARD8>(opcode);
  req->xkbReqType = X_kbGetState;
  req->deviceSpec = XkbUseCoreKbd;
  sequence_ = X_DPY_GET_REQUEST(dpy);
  h->next = dpy->async_handlers;
  h->handler = &GroupAnswer::take;
  h->data = reinterpret_cast<XPointer>(this);
  dpy->async_handlers = h;
  UnlockDisplay(dpy);
}

std::optional<unsigned> GroupLook::take(Display* dpy) {
  if (dpy_ == nullptr) return std::nullopt;
  if (dpy_ != dpy) {
    // Its connection was closed: nothing is registered with this one.
    dpy_ = nullptr;
    return std::nullopt;
  }
  if (!arrived_) XSync(dpy, False);
  dequeue(dpy);
  return group_;
}

}  // namespace qv::desktop::x11
