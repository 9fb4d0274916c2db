#include "desktop/x11/pointer_grab.hpp"

#include <X11/extensions/shape.h>

#include <vector>

#include "desktop/session/screen_lock.hpp"
#include "desktop/session/shell_overview.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/hidden_taker.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/screen_saver.hpp"

namespace qv::desktop::x11 {
namespace {

constexpr unsigned kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
// How often the grab is asked before another client's counts.
constexpr int kAsks = 3;

bool button_down(Display* dpy, Window root) {
  Window r = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(dpy, root, &r, &child, &rx, &ry, &wx, &wy, &mask);
  return (mask & kAnyButton) != 0;
}

// Whether the window takes no press anywhere (an empty input shape: an
// overlay such as the package's status line).
bool click_through(Display* dpy, Window w) {
  int event_base = 0, error_base = 0;
  if (!XShapeQueryExtension(dpy, &event_base, &error_base)) return false;
  int count = 0, ordering = 0;
  XPtr<XRectangle> rects(XShapeGetRectangles(dpy, w, ShapeInput, &count, &ordering));
  return count == 0;
}

}  // namespace

bool shown_and_pressable(Display* dpy, int screen, const ChildWindow& child) {
  const XWindowAttributes& a = child.attrs;
  if (a.map_state != IsViewable) return false;
  const int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
  if (a.x + a.width <= 0 || a.y + a.height <= 0 || a.x >= width || a.y >= height) return false;
  return !click_through(dpy, child.id);
}

std::optional<GrabTop> grab_top(int screen) {
  std::vector<Window> shown;
  {
    DisplayLock lock;
    Display* dpy = lock.display();
    if (screen < 0 || screen >= ScreenCount(dpy)) return std::nullopt;
    const auto children = root_children(dpy, RootWindow(dpy, screen));
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (it->attrs.c_class != InputOnly && shown_and_pressable(dpy, screen, *it)) shown.push_back(it->id);
    }
  }
  for (const Window child : shown) {
    auto t = top_window(child);
    if (!t || t->notification || t->tooltip) continue;
    return GrabTop{child, std::move(*t)};
  }
  return std::nullopt;
}

std::optional<PointerGrab> pointer_grab(int screen) {
  PointerGrab grab;
  {
    DisplayLock lock;
    Display* dpy = lock.display();
    if (screen < 0 || screen >= ScreenCount(dpy)) return std::nullopt;
    const Window root = RootWindow(dpy, screen);
    // Another client's click holds the pointer as well, from its press to
    // its release: one let go between the grab and the look at the buttons
    // would pass for a menu's grab, so the grab is asked again before one
    // with no button down counts.
    for (int ask = 0;; ++ask) {
      const int status =
          XGrabPointer(dpy, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
      if (status == GrabSuccess) {
        XUngrabPointer(dpy, CurrentTime);
        XFlush(dpy);
        return std::nullopt;
      }
      if (status != AlreadyGrabbed || button_down(dpy, root)) return std::nullopt;
      if (ask + 1 == kAsks) break;
    }
    grab.screen_saver = screen_saver_state(dpy);
  }
  // The overview draws over every window in the compositor's own window,
  // which no child of the root shows: the window on top is a client's, and
  // may well hold the keyboard focus.
  if (session::overview_open(screen)) {
    grab.overview = true;
    return grab;
  }
  // A menu is a popup, or a window of the window manager's own, which holds
  // no client of it. A frame on top says who grabs only where its client has
  // the keyboard focus too: a program opens its menus and lists in the
  // window that has it, and the window manager keeps that window on top.
  auto top = grab_top(screen);
  const WindowId focused = keyboard_window();
  if (top && (top->window.popup || top->window.client == top->child)) {
    grab.popup = std::move(top->window);
  } else if (top && top->window.client == focused) {
    grab.focused_top = std::move(top->window);
  }
  const std::optional<TopWindow>& told = grab.popup ? grab.popup : grab.focused_top;
  // A program opens its menu with the grab and shows it only while it holds
  // it; a locker that came after would have found the grab taken.
  if (told && told->menu) return grab;
  if (grab.screen_saver == nullptr) grab.screen_saver = session::screen_locked_by(screen);
  if (!told) return grab;
  std::optional<Window> taker;
  {
    DisplayLock lock;
    taker = hidden_taker(lock.display(), screen, told->pid);
  }
  if (taker) grab.hidden = top_window(*taker);
  return grab;
}

}  // namespace qv::desktop::x11
