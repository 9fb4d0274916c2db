#include "desktop/x11/drag_source.hpp"

#include <X11/Xlib-xcb.h>

#include "desktop/x11/display.hpp"
#include "desktop/x11/keyboard_grab.hpp"
#include "desktop/x11/xcb_replies.hpp"

namespace qv::desktop::x11 {

namespace {

constexpr unsigned kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

}  // namespace

std::optional<DragUnderWay> drag_under_way(Display* dpy) {
  const Atom selection = atom(dpy, "XdndSelection");
  const Window question = grab_question_window(dpy);
  xcb_connection_t* c = XGetXCBConnection(dpy);
  // The three questions go out together: one round trip for all. The grab is
  // asked on a window that is never mapped, which the server answers
  // GrabNotViewable where nobody holds the pointer: it is never taken.
  const auto owner_asked = xcb_get_selection_owner(c, static_cast<xcb_atom_t>(selection));
  const auto grab_asked =
      xcb_grab_pointer(c, 0, static_cast<xcb_window_t>(question), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                       XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
  const auto pointer_asked = xcb_query_pointer(c, static_cast<xcb_window_t>(DefaultRootWindow(dpy)));
  const auto owner = answer(c, xcb_get_selection_owner_reply, owner_asked);
  const auto grab = answer(c, xcb_grab_pointer_reply, grab_asked);
  const auto pointer = answer(c, xcb_query_pointer_reply, pointer_asked);
  // Were it taken after all, it goes at once.
  if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_flush(c);
  }
  if (!owner || owner->owner == XCB_NONE) return std::nullopt;
  if (!grab || grab->status != XCB_GRAB_STATUS_ALREADY_GRABBED) return std::nullopt;
  if (!pointer || (pointer->mask & kAnyButton) == 0) return std::nullopt;
  return DragUnderWay{static_cast<Window>(owner->owner), static_cast<unsigned>(pointer->mask & kAnyButton)};
}

}  // namespace qv::desktop::x11
