#include "desktop/x11/focus_look.hpp"

#include <cstring>

// The connection's request queue, which only Xlib's own header names.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qv::desktop::x11 {

static_assert(FocusLook::kBytes == sz_xReq);
static_assert(sizeof(xGetInputFocusReply) == sizeof(QueuedReply::Bytes));

void FocusLook::queue(Display* dpy) {
  LockDisplay(dpy);
  xReq* req = nullptr;
  GetEmptyReq(GetInputFocus, req);
  (void)req;
  UnlockDisplay(dpy);
  reply_.expect(dpy);
}

std::optional<Window> FocusLook::take(Display* dpy) {
  const std::optional<QueuedReply::Bytes> bytes = reply_.take(dpy);
  if (!bytes) return std::nullopt;
  xGetInputFocusReply got;
  std::memcpy(&got, bytes->data(), sizeof got);
  return got.focus;
}

}  // namespace qv::desktop::x11
