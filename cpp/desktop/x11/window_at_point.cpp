#include "desktop/x11/window_at_point.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/scrnsaver.h>

#include <vector>

#include "desktop/x11/display.hpp"
#include "desktop/x11/listed_windows.hpp"
#include "desktop/x11/popup_windows.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::x11 {

namespace {

// The windows inside those of `level`, a level down.
std::vector<Window> children_of(Display* dpy, const std::vector<Window>& level) {
  std::vector<Window> out;
  for (Window w : level) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) continue;
    XPtr<Window> owned(children);
    out.insert(out.end(), children, children + count);
  }
  return out;
}

// The first window with WM_STATE among `level` and, down `deeper` levels
// more, the windows inside them, breadth first, as the window manager put
// its client in its frame: each level's WM_STATE asked for together. 0
// when there is none.
Window client_in(Display* dpy, std::vector<Window> level, int deeper) {
  const Atom wm_state = atom(dpy, "WM_STATE");
  for (;; --deeper) {
    if (level.empty()) return 0;
    const auto states = long_properties(dpy, level, wm_state, wm_state, 1);
    for (size_t i = 0; i < level.size(); ++i) {
      if (!states[i].empty()) return level[i];
    }
    if (deeper == 0) return 0;
    level = children_of(dpy, level);
  }
}

// The screen saver's window of the screen whose root is `root`; 0 where
// the server has none or lacks the extension. The tree hides it: the
// root's list of children leaves it out while it is shown.
Window saver_window(Display* dpy, Window root) {
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(dpy, &event_base, &error_base)) return 0;
  XScreenSaverInfo info{};
  if (!XScreenSaverQueryInfo(dpy, root, &info)) return 0;
  return info.window;
}

}  // namespace

bool in_coordinate_range(int x, int y) {
  constexpr int kLow = -32768, kHigh = 32767;
  return x >= kLow && x <= kHigh && y >= kLow && y <= kHigh;
}

PointWindows windows_at(int screen, int x, int y, WindowId target) {
  if (!in_coordinate_range(x, y)) return {};
  DisplayLock lock;
  Display* dpy = lock.display();
  if (screen < 0 || screen >= ScreenCount(dpy)) return {};
  const Window root = RootWindow(dpy, screen);
  PointWindows out;
  Window level = root;
  for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
    int lx = 0, ly = 0;
    Window child = 0;
    // The server picks the child as it picks the window under the pointer:
    // mapped, the point inside its border and inside its shapes.
    if (!XTranslateCoordinates(dpy, root, level, x, y, &lx, &ly, &child) || child == 0) break;
    if (level == root) out.top = child;
    out.deepest = child;
    if (child == target) {
      out.reaches_target = true;
      if (level != root) out = {out.top, true, out.deepest, level, lx, ly};
      break;
    }
    level = child;
  }
  return out;
}

std::optional<TopWindow> top_window(WindowId top) {
  if (top == 0) return std::nullopt;
  DisplayLock lock;
  Display* dpy = lock.display();
  const auto w = static_cast<Window>(top);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy, w, &attrs)) return std::nullopt;
  TopWindow out;
  const int b = attrs.border_width;
  out.area = Rect{attrs.x, attrs.y, attrs.width + 2 * b, attrs.height + 2 * b};
  // WM_STATE marks the windows a window manager took on, and no window
  // manager takes on an override-redirect window: one that holds such a
  // window is the frame around it of a window manager that makes its frames
  // override-redirect, as i3 does, which puts its client right inside; any
  // other is a popup of its program's. Without a window manager (or for a
  // window it leaves alone) the child is the program's own window.
  Window client = attrs.override_redirect ? client_in(dpy, children_of(dpy, {w}), 0) : client_in(dpy, {w}, 3);
  const bool framed = attrs.override_redirect && client != 0;
  if (client == 0) client = w;
  out.client = client;
  const DeclaredType type = declared_type(dpy, client);
  out.tooltip = type == DeclaredType::tooltip;
  out.menu = type == DeclaredType::menu;
  out.notification = type == DeclaredType::notification;
  out.popup = (attrs.override_redirect && !framed) || out.menu || out.tooltip;
  out.screen_saver = attrs.override_redirect && !framed && w == saver_window(dpy, attrs.root);
  out.input_only = attrs.c_class == InputOnly;
  out.pid = window_pid(dpy, client);
  out.title = window_title(out.client);
  // A program may destroy a window between these reads (Qt destroys a
  // tooltip it hides): a type that read as none then says nothing, and a
  // gone window covers nothing.
  if (out.popup && !out.tooltip && !XGetWindowAttributes(dpy, client, &attrs)) return std::nullopt;
  return out;
}

WindowId top_of(WindowId w) {
  if (w == 0) return 0;
  DisplayLock lock;
  return outermost_window(lock.display(), static_cast<Window>(w)).value_or(0);
}

}  // namespace qv::desktop::x11
