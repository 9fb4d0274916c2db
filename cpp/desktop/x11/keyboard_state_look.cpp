#include "desktop/x11/keyboard_state_look.hpp"

#include <X11/XKBlib.h>

#include <cstring>

// The connection's request queue, which only Xlib's own header names, and
// the extension's wire forms.
#include <X11/Xlibint.h>
#include <X11/extensions/XKBproto.h>
#undef min
#undef max

namespace qv::desktop::x11 {

static_assert(KeyboardStateLook::kBytes == sz_xkbGetStateReq);
static_assert(sizeof(xkbGetStateReply) == sizeof(QueuedReply::Bytes));

void KeyboardStateLook::queue(Display* dpy) {
  int opcode = 0;
  // Answered from what the connection keeps once the extension is in use.
  if (!XkbQueryExtension(dpy, &opcode, nullptr, nullptr, nullptr, nullptr)) return;
  LockDisplay(dpy);
  xkbGetStateReq* req = nullptr;
  GetReq(kbGetState, req);
  req->reqType = static_cast<CARD8>(opcode);
  req->xkbReqType = X_kbGetState;
  req->deviceSpec = XkbUseCoreKbd;
  UnlockDisplay(dpy);
  reply_.expect(dpy);
}

std::optional<KeyboardStateSeen> KeyboardStateLook::take(Display* dpy) {
  const std::optional<QueuedReply::Bytes> bytes = reply_.take(dpy);
  if (!bytes) return std::nullopt;
  xkbGetStateReply got;
  std::memcpy(&got, bytes->data(), sizeof got);
  return KeyboardStateSeen{got.group, got.lockedGroup, static_cast<unsigned>(got.baseMods | got.latchedMods),
                           got.latchedMods, got.latchedGroup};
}

}  // namespace qv::desktop::x11
