#include "desktop/x11/keymap_look.hpp"

#include <new>

#include "core/errors.hpp"

// The connection's request queue and reply handlers, which only Xlib's own
// header names.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qv::desktop::x11 {

static_assert(sizeof(_XAsyncHandler) <= 3 * sizeof(void*), "Xlib's reply handler does not fit its place");

namespace {

_XAsyncHandler* handler_of(unsigned char* place) { return std::launder(reinterpret_cast<_XAsyncHandler*>(place)); }

}  // namespace

struct KeymapAnswer {
  // Called by Xlib, under its own lock, for each reply it reads that no
  // caller waits for, until one handler takes it.
  static Bool take(Display* dpy, xReply* rep, char* buf, int len, XPointer data);
};

KeymapLook::KeymapLook() { new (handler_) _XAsyncHandler{}; }

Bool KeymapAnswer::take(Display* dpy, xReply* rep, char* buf, int len, XPointer data) {
  auto* look = reinterpret_cast<KeymapLook*>(data);
  if (X_DPY_GET_LAST_REQUEST_READ(dpy) != look->sequence_) return False;
  if (rep->generic.type == X_Error) {
    // Left to the connection's error handling; no keys come.
    look->arrived_ = true;
    return False;
  }
  xQueryKeymapReply answer;
  const auto* got = reinterpret_cast<const xQueryKeymapReply*>(
      _XGetAsyncReply(dpy, reinterpret_cast<char*>(&answer), rep, buf, len,
                      (SIZEOF(xQueryKeymapReply) - SIZEOF(xReply)) >> 2, True));
  look->keys_.reset();
  for (unsigned code = 0; code < 256; ++code) {
    if (got->map[code / 8] & (1 << (code % 8))) look->keys_.set(code);
  }
  look->arrived_ = true;
  return True;
}

void KeymapLook::queue(Display* dpy) {
  // Taking it here could wait for the server inside a grab.
  if (due(dpy)) throw core::Error("a look at the keys was queued while another was due");
  dpy_ = dpy;
  arrived_ = false;
  keys_.reset();
  _XAsyncHandler* h = handler_of(handler_);
  LockDisplay(dpy);
  xReq* req = nullptr;
  GetEmptyReq(QueryKeymap, req);
  (void)req;
  sequence_ = X_DPY_GET_REQUEST(dpy);
  h->next = dpy->async_handlers;
  h->handler = &KeymapAnswer::take;
  h->data = reinterpret_cast<XPointer>(this);
  dpy->async_handlers = h;
  UnlockDisplay(dpy);
}

std::optional<std::bitset<256>> KeymapLook::take(Display* dpy) {
  if (dpy_ == nullptr) return std::nullopt;
  if (dpy_ != dpy) {
    // Its connection was closed (the engine connected anew, or this is a
    // forked child's copy): nothing is registered with this one.
    dpy_ = nullptr;
    return std::nullopt;
  }
  if (!arrived_) XSync(dpy, False);
  LockDisplay(dpy);
  DeqAsyncHandler(dpy, handler_of(handler_));
  UnlockDisplay(dpy);
  dpy_ = nullptr;
  if (!arrived_) return std::nullopt;
  return keys_;
}

}  // namespace qv::desktop::x11
