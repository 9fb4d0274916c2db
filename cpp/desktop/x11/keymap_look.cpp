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

const size_t KeymapLook::kBytes = sz_xGrabKeyboardReq + sz_xReq;

Bool KeymapAnswer::take(Display* dpy, xReply* rep, char* buf, int len, XPointer data) {
  auto* look = reinterpret_cast<KeymapLook*>(data);
  const std::uint64_t sequence = X_DPY_GET_LAST_REQUEST_READ(dpy);
  if (sequence == look->grab_sequence_) {
    look->grab_arrived_ = true;
    // An error is left to the connection's error handling.
    if (rep->generic.type == X_Error) return False;
    xGrabKeyboardReply answer;
    const auto* got = reinterpret_cast<const xGrabKeyboardReply*>(
        _XGetAsyncReply(dpy, reinterpret_cast<char*>(&answer), rep, buf, len,
                        (SIZEOF(xGrabKeyboardReply) - SIZEOF(xReply)) >> 2, True));
    look->seen_.grabbed = got->status == AlreadyGrabbed;
    return True;
  }
  if (sequence != look->keys_sequence_) return False;
  look->keys_arrived_ = true;
  if (rep->generic.type == X_Error) return False;
  xQueryKeymapReply answer;
  const auto* got = reinterpret_cast<const xQueryKeymapReply*>(
      _XGetAsyncReply(dpy, reinterpret_cast<char*>(&answer), rep, buf, len,
                      (SIZEOF(xQueryKeymapReply) - SIZEOF(xReply)) >> 2, True));
  for (unsigned code = 0; code < 256; ++code) {
    if (got->map[code / 8] & (1 << (code % 8))) look->seen_.down.set(code);
  }
  look->keys_came_ = true;
  return True;
}

void KeymapLook::queue(Display* dpy) {
  // Taking it here could wait for the server inside a grab.
  if (due(dpy)) throw core::Error("a look at the keys was queued while another was due");
  const Window question = grab_question_window(dpy);
  dpy_ = dpy;
  grab_arrived_ = keys_arrived_ = keys_came_ = false;
  seen_ = {};
  _XAsyncHandler* h = handler_of(handler_);
  LockDisplay(dpy);
  xGrabKeyboardReq* grab = nullptr;
  GetReq(GrabKeyboard, grab);
  grab->grabWindow = question;
  grab->ownerEvents = False;
  grab->time = CurrentTime;
  grab->pointerMode = GrabModeAsync;
  grab->keyboardMode = GrabModeAsync;
  grab_sequence_ = X_DPY_GET_REQUEST(dpy);
  xReq* keys = nullptr;
  GetEmptyReq(QueryKeymap, keys);
  (void)keys;
  keys_sequence_ = X_DPY_GET_REQUEST(dpy);
  h->next = dpy->async_handlers;
  h->handler = &KeymapAnswer::take;
  h->data = reinterpret_cast<XPointer>(this);
  dpy->async_handlers = h;
  UnlockDisplay(dpy);
}

std::optional<KeyboardSeen> KeymapLook::take(Display* dpy) {
  if (dpy_ == nullptr) return std::nullopt;
  if (dpy_ != dpy) {
    // Its connection was closed (the engine connected anew, or this is a
    // forked child's copy): nothing is registered with this one.
    dpy_ = nullptr;
    return std::nullopt;
  }
  if (!grab_arrived_ || !keys_arrived_) XSync(dpy, False);
  LockDisplay(dpy);
  DeqAsyncHandler(dpy, handler_of(handler_));
  UnlockDisplay(dpy);
  dpy_ = nullptr;
  if (!keys_came_) return std::nullopt;
  return seen_;
}

}  // namespace qv::desktop::x11
