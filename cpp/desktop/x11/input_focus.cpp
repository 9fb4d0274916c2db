#include "desktop/x11/input_focus.hpp"

#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::desktop::x11 {

namespace {

// The deepest window under the pointer, below `root`; the root itself when
// the pointer is on another screen or over no window.
Window under_pointer(Display* dpy, Window root) {
  Window w = root;
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    Window root_ret = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(dpy, w, &root_ret, &child, &rx, &ry, &wx, &wy, &mask) || child == None) break;
    w = child;
  }
  return w;
}

}  // namespace

Window focus_window(Display* dpy) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  return focus;
}

WindowId key_window(Display* dpy, Window focus) {
  if (focus == None) return 0;
  Window w = focus;
  if (focus == PointerRoot) w = under_pointer(dpy, DefaultRootWindow(dpy));
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    const auto place = tree_place(dpy, w);
    if (!place) return 0;
    if (w == place->root) {
      // The focus on the root sends keys where the pointer is, as PointerRoot
      // does.
      const Window below = under_pointer(dpy, w);
      if (below == w) return 0;
      w = below;
      continue;
    }
    if (has_wm_state(dpy, w) || place->parent == place->root) return w;
    w = place->parent;
  }
  return 0;
}

WindowId keyboard_window() {
  DisplayLock lock;
  return key_window(lock.display(), focus_window(lock.display()));
}

}  // namespace qv::desktop::x11
