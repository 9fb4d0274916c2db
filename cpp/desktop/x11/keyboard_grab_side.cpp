#include "desktop/x11/keyboard_grab_side.hpp"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/fork_renewed.hpp"
#include "core/process_id.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/xcb_replies.hpp"

namespace qv::desktop::x11 {

namespace {

// The watch of this process. Guarded by watch_mutex(); taken after the
// DisplayLock where both are held.
struct Watch {
  pid_t process = 0;
  // Opened at first use; its events are read through xcb, so that the error
  // of a request about a window that has gone comes in as one of them,
  // never to an error handler. A forked child's copy is left to the child's
  // closing of the parent's sockets.
  std::unique_ptr<PrivateDisplay> own;
  xcb_connection_t* conn = nullptr;
  Window focus = None;  // the focus that `top` was found for
  WindowId top = 0;
  bool above = false;
  // Whether a grab on a root window began last and has not ended or moved
  // elsewhere.
  bool on_root = false;
};

std::mutex& watch_mutex() {
  static auto* m = new core::ForkRenewed<std::mutex>();
  return m->get();
}

// Never destroyed: a thread may still type while the process exits.
Watch& watch() {
  static auto* w = new Watch();
  return *w;
}

void select_focus_events(xcb_connection_t* c, WindowId window, std::uint32_t mask) {
  xcb_change_window_attributes(c, static_cast<xcb_window_t>(window), XCB_CW_EVENT_MASK, &mask);
}

bool is_root(xcb_connection_t* c, xcb_window_t window) {
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
    if (it.data->root == window) return true;
  }
  return false;
}

// Where keys follow the pointer (PointerRoot, where no window manager keeps
// the focus) a grab of the root tells the window under the pointer nothing
// but that the pointer's focus went (NotifyPointer), as any grab does; the
// root itself gets the FocusIn of a grab only where the grab is its own.
// The events of the roots are few: they come with grabs and with the focus
// set on a root or PointerRoot, never with the focus moved among windows.
void select_on_roots(xcb_connection_t* c) {
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
    select_focus_events(c, it.data->root, XCB_EVENT_MASK_FOCUS_CHANGE);
  }
}

// The process's connection; none where the display cannot be reached or the
// connection failed.
xcb_connection_t* connection(Watch& w) {
  if (w.process != core::process_id()) {
    w = Watch{};
    w.process = core::process_id();
    w.own = std::make_unique<PrivateDisplay>();
    if (w.own->get() != nullptr) {
      XSetEventQueueOwner(w.own->get(), XCBOwnsEventQueue);
      w.conn = XGetXCBConnection(w.own->get());
      select_on_roots(w.conn);
    }
  }
  if (w.conn == nullptr || xcb_connection_has_error(w.conn)) return nullptr;
  return w.conn;
}

// Takes in the focus events that have come for the watched window and the
// roots, in order.
void take_events(Watch& w) {
  while (xcb_generic_event_t* got = xcb_poll_for_event(w.conn)) {
    const XcbReply<xcb_generic_event_t> event(got);
    // Any client may send any window a focus event (XSendEvent), which the
    // server marks so: only the server's own tell where a grab began.
    const std::uint8_t type = got->response_type;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) continue;  // sent, or an error: the window has gone
    // FocusOut has FocusIn's layout.
    const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(got);
    if (focus->mode == XCB_NOTIFY_MODE_WHILE_GRABBED) continue;
    if (focus->mode != XCB_NOTIFY_MODE_NORMAL && is_root(w.conn, focus->event)) {
      // Under PointerRoot a grab on any window passes the focus through the
      // root (NonlinearVirtual); only one on the root itself comes to it
      // from PointerRoot or another screen (Nonlinear) or from a window
      // below it (Inferior). The focus leaving it moves or ends that grab,
      // and a grab's end that comes back to it ends one.
      w.on_root = type == XCB_FOCUS_IN && focus->mode == XCB_NOTIFY_MODE_GRAB &&
                  (focus->detail == XCB_NOTIFY_DETAIL_NONLINEAR || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR);
    }
    if (focus->event != w.top) continue;
    // A grab's start, its end, or the focus moved: only the start of one
    // held above the window tells where it is held.
    w.above = type == XCB_FOCUS_OUT && focus->mode == XCB_NOTIFY_MODE_GRAB &&
              (focus->detail == XCB_NOTIFY_DETAIL_ANCESTOR || focus->detail == XCB_NOTIFY_DETAIL_VIRTUAL);
  }
}

}  // namespace

void watch_keyboard_grabs(Display* dpy, Window focus) {
  std::lock_guard guard(watch_mutex());
  Watch& w = watch();
  xcb_connection_t* c = connection(w);
  if (c == nullptr) return;
  take_events(w);
  // Under PointerRoot keys go where the pointer is, which moves.
  const bool pointer_led = focus == PointerRoot || focus == DefaultRootWindow(dpy);
  if (!pointer_led && focus == w.focus && w.top != 0) return;
  const WindowId top = key_window(dpy, focus);
  w.focus = pointer_led ? None : focus;
  if (top == w.top) return;
  if (w.top != 0) select_focus_events(c, w.top, 0);
  w.top = top;
  w.above = false;
  if (top != 0) select_focus_events(c, top, XCB_EVENT_MASK_FOCUS_CHANGE);
  xcb_flush(c);
}

bool keyboard_grabbed_above(WindowId top) {
  std::lock_guard guard(watch_mutex());
  Watch& w = watch();
  if (w.process != core::process_id() || top == 0 || connection(w) == nullptr) return false;
  // The grab was found held on another connection: the server sent the
  // events of its start here before it answers this.
  (void)answer(w.conn, xcb_get_input_focus_reply, xcb_get_input_focus(w.conn));
  take_events(w);
  return w.on_root || (top == w.top && w.above);
}

}  // namespace qv::desktop::x11
