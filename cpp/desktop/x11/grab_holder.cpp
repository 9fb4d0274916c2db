#include "desktop/x11/grab_holder.hpp"

#include <X11/extensions/shape.h>

#include <vector>

#include "desktop/session/screen_lock.hpp"
#include "desktop/session/window_manager.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/hidden_taker.hpp"
#include "desktop/x11/screen_saver.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/window_reads.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::x11 {
namespace {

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

const TopWindow* GrabHolder::told() const {
  if (!top || !(top_unframed || top_focused)) return nullptr;
  return &*top;
}

bool shown_and_pressable(Display* dpy, int screen, const ChildWindow& child) {
  const XWindowAttributes& a = child.attrs;
  if (a.map_state != IsViewable) return false;
  const int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
  if (a.x + a.width <= 0 || a.y + a.height <= 0 || a.x >= width || a.y >= height) return false;
  return !click_through(dpy, child.id);
}

namespace {

// The first of `shown` (children of the root, topmost first) that may hold a
// grab, as grab_top tells it.
std::optional<GrabTop> first_grab_top(const std::vector<Window>& shown) {
  for (auto it = shown.begin(); it != shown.end(); ++it) {
    auto t = top_window(*it);
    if (!t || t->notification || t->tooltip) continue;
    return GrabTop{*it, std::move(*t), {it + 1, shown.end()}};
  }
  return std::nullopt;
}

// Whether `top`, a window of the window manager `wm`'s own that holds no
// client, is of the class of its frames, as the first of them under it that
// holds a client tells. Takes the DisplayLock; a few round trips.
bool of_its_frames_class(const session::WindowManager& wm, const GrabTop& top) {
  for (const Window w : top.under) {
    {
      DisplayLock lock;
      if (!session::made_by(lock.display(), wm, w)) continue;
    }
    const auto frame = top_window(w);
    if (!frame || frame->client == w) continue;
    DisplayLock lock;
    const auto read = read_windows(lock.display(), {top.child, w}, WindowReads::Class);
    return !read[0].wm_class.empty() && read[0].wm_class == read[1].wm_class &&
           read[0].wm_instance == read[1].wm_instance;
  }
  return false;
}

}  // namespace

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
  return first_grab_top(shown);
}

GrabHolder grab_holder(int screen, WindowId focused) {
  GrabHolder g;
  {
    DisplayLock lock;
    g.screen_saver = screen_saver_state(lock.display());
  }
  auto top = grab_top(screen);
  std::optional<session::WindowManager> wm;
  for (; top; top = first_grab_top(top->under)) {
    // A program opens its menus in popups of its own, and keeps the input
    // focus on the window they belong to.
    const TopWindow& t = top->window;
    g.own_popup = focused != 0 && t.popup && t.pid != 0 && t.pid == window_process(focused);
    if (!t.popup || g.own_popup) break;
    {
      DisplayLock lock;
      Display* dpy = lock.display();
      if (!wm) wm = session::window_manager(dpy, RootWindow(dpy, screen));
      g.window_manager_menu = session::made_by(dpy, *wm, static_cast<Window>(t.client));
    }
    // A part of the window manager's frames that holds no client (i3's tabs
    // of a container) is no menu: the window under it tells the grab.
    if (!g.window_manager_menu || t.menu || !of_its_frames_class(*wm, *top)) break;
    g.window_manager_menu = false;
  }
  if (!top) {
    if (g.screen_saver == nullptr) g.screen_saver = session::screen_locked_by(screen);
    return g;
  }
  g.top = std::move(top->window);
  g.top_unframed = g.top->popup || g.top->client == top->child;
  g.top_focused = focused != 0 && g.top->client == focused;
  const Rect area = screen_rect(screen);
  g.covers_screen = intersect(g.top->area, area) == area;
  // A program opens its menu with the grab and shows it only while it holds
  // it; a locker that came after would have found the grab taken. Anything
  // else may lie over a locker that shows nothing of its own.
  const TopWindow* told = g.told();
  const bool menu_tells = (told != nullptr && told->menu) || g.window_manager_menu;
  if (!menu_tells && g.screen_saver == nullptr) g.screen_saver = session::screen_locked_by(screen);
  if (told != nullptr && !menu_tells) {
    std::optional<Window> taker;
    {
      DisplayLock lock;
      taker = hidden_taker(lock.display(), screen, told->pid);
    }
    if (taker) g.hidden = top_window(*taker);
  }
  g.focused_program = !g.hidden && (g.own_popup || (g.top_focused && g.screen_saver == nullptr));
  return g;
}

}  // namespace qv::desktop::x11
