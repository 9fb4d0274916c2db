#include "desktop/x11/screen_saver.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <vector>

#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/xcb_replies.hpp"

namespace qv::desktop::x11 {

namespace {

// Whether xscreensaver runs: its daemon names itself on a window of its
// own on the first root (_SCREENSAVER_VERSION), which goes with it, where
// the status it wrote on the root stays after it has ended. Every child of
// the root is asked at once: one round trip for the lot.
bool screen_saver_runs(Display* dpy) {
  Window root = 0, parent = 0, *listed = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, RootWindow(dpy, 0), &root, &parent, &listed, &count)) return false;
  const XPtr<Window> owned(listed);
  xcb_connection_t* c = XGetXCBConnection(dpy);
  const auto version = static_cast<xcb_atom_t>(atom(dpy, "_SCREENSAVER_VERSION"));
  std::vector<xcb_get_property_cookie_t> asked;
  asked.reserve(count);
  for (unsigned int i = 0; i < count; ++i) {
    asked.push_back(xcb_get_property(c, 0, server_id(listed[i]), version, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
  }
  bool runs = false;
  for (const xcb_get_property_cookie_t& cookie : asked) {
    const auto named = answer(c, xcb_get_property_reply, cookie);
    runs = runs || (named && named->type != XCB_NONE);
  }
  return runs;
}

}  // namespace

const char* screen_saver_state(Display* dpy) {
  const std::vector<unsigned long> status =
      long_property(dpy, RootWindow(dpy, 0), atom(dpy, "_SCREENSAVER_STATUS"), XA_INTEGER, 1);
  if (status.empty() || status[0] == 0) return nullptr;
  const char* const state = status[0] == atom(dpy, "LOCK")    ? "xscreensaver has locked the screen"
                            : status[0] == atom(dpy, "BLANK") ? "xscreensaver has blanked the screen"
                                                              : nullptr;
  return state != nullptr && screen_saver_runs(dpy) ? state : nullptr;
}

}  // namespace qv::desktop::x11
