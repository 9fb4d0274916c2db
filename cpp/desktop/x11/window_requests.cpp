// Requests that change top-level client windows. Under a window manager they
// go to it as EWMH client messages on the root; a window it does not manage
// (no window manager, an override-redirect window) gets plain Xlib calls
// where those can do the job, and a false answer where they cannot.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::x11 {
namespace {

// A window manager answers a request within a few milliseconds, but never
// within the same instant: a wait shorter than this would make every request
// look refused.
constexpr double kSettleSeconds = 0.3;
constexpr double kPollSeconds = 0.01;
// A move or a resize answers at once when the window gets where it was
// asked to; one that does not is believed refused only after this long, so
// that a stacking manager under load has finished placing it.
constexpr double kPlaceSettleSeconds = 1.0;
// X carries a window's position and size in 16 bits: a value past them
// would reach the server cut, and the window would go where nobody asked.
constexpr long kLeastPosition = -32768;
constexpr long kMostPixels = 32767;

bool carried(long v, long least) { return v >= least && v <= kMostPixels; }

// A size below 1 is asked for as the least there is (resize), so a size
// has only the upper bound.
void require_carried(const char* what, int v, bool position) {
  if (carried(v, position ? kLeastPosition : INT_MIN)) return;
  throw core::InvalidArgument(std::string(what) + " " + std::to_string(v) +
                              " lies outside what X carries for a window's " +
                              (position ? "place (-32768..32767)" : "size (up to 32767)"));
}

// EWMH constants.
constexpr long kSourcePager = 2;  // a request on the user's behalf: honoured
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
// x/y name the outer corner of the frame: a move places the same rectangle
// that the window's geometry reports (geometry.hpp). Static gravity
// would place the client window instead, and, for a client that had an X
// border before the window manager took it off, one border further in.
constexpr long kNorthWestGravity = 1;

// Polls `reached` (which takes the display lock itself) until it holds or
// the wait is over; the lock is free while sleeping, and `check` runs
// there (a caller's wait may be long).
bool wait_until(double wait_s, const std::function<bool()>& reached,
                const core::InterruptCheck& check = {}) {
  core::Deadline deadline(std::max(wait_s, kSettleSeconds));
  for (;;) {
    if (reached()) return true;
    if (deadline.expired()) return false;
    core::interruptible_sleep(kPollSeconds, check);
  }
}

// A window manager announces a new state before it has finished laying the
// window out, and may animate the change (openbox slides iconified windows
// in and out). Where the state is what the caller asked for, the window's
// geometry must also have come to rest before the answer, or a capture or a
// click that follows lands on a window still in motion.
constexpr auto kRestFor = std::chrono::milliseconds(60);

bool wait_until_at_rest(WindowId id, double wait_s, const std::function<bool()>& reached,
                        const core::InterruptCheck& check = {}) {
  core::Deadline deadline(std::max(wait_s, kSettleSeconds));
  std::optional<Rect> last;
  auto still_since = std::chrono::steady_clock::now();
  for (;;) {
    if (reached()) {
      auto c = client_window(id);
      if (!c) return false;
      const auto now = std::chrono::steady_clock::now();
      if (!last || !(*last == c->rect)) {
        last = c->rect;
        still_since = now;
      } else if (now - still_since >= kRestFor) {
        return true;
      }
      // Reached, though still moving when the time is up: still reached.
      if (deadline.expired()) return true;
    } else {
      last.reset();
      if (deadline.expired()) return false;
    }
    core::interruptible_sleep(kPollSeconds, check);
  }
}

void send_to_root(Display* dpy, Window root, Window w, const char* message,
                  std::initializer_list<long> data) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = atom(dpy, message);
  ev.xclient.format = 32;
  int i = 0;
  for (long v : data) ev.xclient.data.l[i++] = v;
  XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void send_state(Display* dpy, Window root, Window w, long action, const char* first,
                const char* second = nullptr) {
  send_to_root(dpy, root, w, "_NET_WM_STATE",
               {action, static_cast<long>(atom(dpy, first)),
                second ? static_cast<long>(atom(dpy, second)) : 0L, kSourcePager});
}

void send_activate(Display* dpy, Window root, Window w) {
  send_to_root(dpy, root, w, "_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, 0});
}

// The common frame of a request: the display lock for the time of sending,
// and whether the window is there and whom to ask.
struct Target {
  DisplayLock lock;
  Display* dpy = lock.display();
  Window root = lock.root();
  Window w;
  bool exists;
  bool managed;

  explicit Target(WindowId id) : w(static_cast<Window>(id)) {
    XWindowAttributes attrs{};
    // The root is no client window: requests on it answer false.
    exists = w != 0 && w != root && XGetWindowAttributes(dpy, w, &attrs) != 0;
    managed = exists && is_managed(dpy, root, w);
  }
};

// Whether the window's outermost ancestor below the root (its frame, under a
// window manager) is on screen.
bool frame_on_screen(WindowId id) {
  DisplayLock lock;
  Display* dpy = lock.display();
  const auto frame = outermost_window(dpy, static_cast<Window>(id));
  XWindowAttributes attrs{};
  return frame && XGetWindowAttributes(dpy, *frame, &attrs) && attrs.map_state == IsViewable;
}

std::optional<Rect> outer_rect(const Target& t) {
  const auto g = window_geometry(t.dpy, t.root, t.w);
  if (!g) return std::nullopt;
  return g->outer;
}

// Whether the window manager declares the sides of the frame it put around
// the window (_NET_FRAME_EXTENTS), which every stacking manager does.
bool declares_frame(Display* dpy, Window w) {
  return long_property(dpy, w, atom(dpy, "_NET_FRAME_EXTENTS"), XA_CARDINAL).size() == 4;
}

void send_move(const Target& t, int x, int y) {
  if (t.managed) {
    const long flags = kNorthWestGravity | (1L << 8) | (1L << 9) | (kSourcePager << 12);
    send_to_root(t.dpy, t.root, t.w, "_NET_MOVERESIZE_WINDOW", {flags, x, y, 0, 0});
  } else {
    // A window's own position is the outer corner of its border.
    XMoveWindow(t.dpy, t.w, x, y);
  }
  XFlush(t.dpy);
}

// Where a moved window comes to lie: as soon as its corner is at x/y; else
// once it has moved away from `from` and come to rest; else, unmoved, when
// the wait is over (none when it has gone).
std::optional<Rect> wait_for_place(WindowId id, double wait_s, const std::optional<Rect>& from,
                                   int x, int y, const core::InterruptCheck& check) {
  core::Deadline deadline(std::max(wait_s, kPlaceSettleSeconds));
  std::optional<Rect> last;
  auto still_since = std::chrono::steady_clock::now();
  for (;;) {
    auto c = client_window(id);
    if (!c) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    if (c->rect.left == x && c->rect.top == y) return c->rect;
    if (!last || !(*last == c->rect)) {
      last = c->rect;
      still_since = now;
    } else if (!(from && *from == c->rect) && now - still_since >= kRestFor) {
      return c->rect;
    }
    if (deadline.expired()) return c->rect;
    core::interruptible_sleep(kPollSeconds, check);
  }
}

bool size_is(WindowId id, int width, int height) {
  auto c = client_window(id);
  return c && c->rect.width == width && c->rect.height == height;
}

}  // namespace

bool activate(WindowId id, double wait_s, const core::InterruptCheck& check) {
  {
    Target t(id);
    if (!t.exists) return false;
    if (t.managed) {
      send_activate(t.dpy, t.root, t.w);
      // The stacking request is ours to make explicit: not every window
      // manager raises what it activates.
      send_to_root(t.dpy, t.root, t.w, "_NET_RESTACK_WINDOW", {kSourcePager, 0, Above});
    } else {
      ErrorTrap trap(t.dpy);
      XRaiseWindow(t.dpy, t.w);
      XSetInputFocus(t.dpy, t.w, RevertToParent, CurrentTime);
      if (trap.failed()) return false;  // gone, or not viewable
    }
    XFlush(t.dpy);
  }
  return wait_until_at_rest(id, wait_s, [id] { return active_window() == id; }, check);
}

bool map_window(WindowId id, double wait_s) {
  {
    Target t(id);
    if (!t.exists) return false;
    XMapWindow(t.dpy, t.w);
    XFlush(t.dpy);
  }
  return wait_until_at_rest(id, wait_s, [id] { return is_viewable(id); });
}

bool unmap_window(WindowId id, double wait_s) {
  {
    Target t(id);
    if (!t.exists) return false;
    // Withdrawn, as ICCCM asks: the window manager lets go of the window
    // and a later map starts it afresh.
    XWithdrawWindow(t.dpy, t.w, DefaultScreen(t.dpy));
    XFlush(t.dpy);
  }
  return wait_until(wait_s, [id] { return window_exists(id) && !is_viewable(id); });
}

bool maximize(WindowId id, double wait_s) {
  {
    Target t(id);
    if (!t.managed) return false;  // nobody to keep the state
    send_state(t.dpy, t.root, t.w, kStateAdd, "_NET_WM_STATE_MAXIMIZED_VERT",
               "_NET_WM_STATE_MAXIMIZED_HORZ");
    if (is_minimized(id)) send_activate(t.dpy, t.root, t.w);
    XFlush(t.dpy);
  }
  return wait_until_at_rest(id, wait_s,
                            [id] { return is_maximized(id) && !is_minimized(id); });
}

bool minimize(WindowId id, double wait_s) {
  {
    Target t(id);
    if (!t.managed) return false;
    // XIconifyWindow sends the ICCCM WM_CHANGE_STATE request.
    XIconifyWindow(t.dpy, t.w, DefaultScreen(t.dpy));
    XFlush(t.dpy);
  }
  // Off the screen, too: the window manager unmaps the client at once but
  // may still be animating its frame away.
  return wait_until(wait_s, [id] { return is_minimized(id) && !frame_on_screen(id); });
}

bool restore(WindowId id, double wait_s) {
  {
    Target t(id);
    if (!t.exists) return false;
    if (t.managed && is_maximized(id)) {
      send_state(t.dpy, t.root, t.w, kStateRemove, "_NET_WM_STATE_MAXIMIZED_VERT",
                 "_NET_WM_STATE_MAXIMIZED_HORZ");
    }
    if (is_minimized(id) || !is_viewable(id)) {
      // Mapping takes an iconic window back to the normal state (ICCCM) and
      // shows a withdrawn one.
      XMapWindow(t.dpy, t.w);
      if (t.managed) send_activate(t.dpy, t.root, t.w);
    }
    XFlush(t.dpy);
  }
  return wait_until_at_rest(id, wait_s, [id] {
    return !is_maximized(id) && !is_minimized(id) && is_viewable(id);
  });
}

bool set_above(WindowId id, bool above, double wait_s, const core::InterruptCheck& check) {
  {
    Target t(id);
    if (!t.managed) return false;
    send_state(t.dpy, t.root, t.w, above ? kStateAdd : kStateRemove, "_NET_WM_STATE_ABOVE");
    XFlush(t.dpy);
  }
  return wait_until(
      wait_s, [id, above] { return window_exists(id) && is_above(id) == above; }, check);
}

bool move(WindowId id, int x, int y, double wait_s, const core::InterruptCheck& check) {
  require_carried("x", x, true);
  require_carried("y", y, true);
  std::optional<Rect> before;
  bool frame_declared = true;
  {
    Target t(id);
    if (!t.exists) return false;
    before = outer_rect(t);
    frame_declared = !t.managed || declares_frame(t.dpy, t.w);
    send_move(t, x, y);
  }
  const std::optional<Rect> landed = wait_for_place(id, wait_s, before, x, y, check);
  if (!landed || (landed->left == x && landed->top == y)) return landed.has_value();
  // A window manager that declares no frame sides (i3) places the client
  // window, not the frame, at the point it is given: the frame's corner
  // lands off by the frame's own sides, which the same request once more,
  // moved by that difference, makes good. A window that did not move at all
  // was refused (a tiled one) and is left where it is, and so is one whose
  // request once more would lie past what X carries.
  if (frame_declared || (before && *before == *landed)) return false;
  const long again_x = 2L * x - landed->left, again_y = 2L * y - landed->top;
  if (!carried(again_x, kLeastPosition) || !carried(again_y, kLeastPosition)) return false;
  {
    Target t(id);
    if (!t.exists) return false;
    send_move(t, static_cast<int>(again_x), static_cast<int>(again_y));
  }
  const std::optional<Rect> corrected = wait_for_place(id, wait_s, landed, x, y, check);
  return corrected && corrected->left == x && corrected->top == y;
}

bool resize(WindowId id, int width, int height, double wait_s,
            const core::InterruptCheck& check) {
  require_carried("width", width, false);
  require_carried("height", height, false);
  int outer_width = 0, outer_height = 0;
  {
    Target t(id);
    if (!t.exists) return false;
    const auto g = window_geometry(t.dpy, t.root, t.w);
    if (!g) return false;
    // The size asked for is the outer one; the window manager and X size
    // the client window, inside the frame and the border.
    const int extra_width = g->outer.width - g->client.width;
    const int extra_height = g->outer.height - g->client.height;
    // X has no empty windows: a size the frame alone fills asks for the
    // smallest one, and the other side still changes (the window manager
    // may keep a larger minimum).
    const int client_width = std::max(width - extra_width, 1);
    const int client_height = std::max(height - extra_height, 1);
    outer_width = client_width + extra_width;
    outer_height = client_height + extra_height;
    if (t.managed) {
      const long flags = kNorthWestGravity | (1L << 10) | (1L << 11) | (kSourcePager << 12);
      send_to_root(t.dpy, t.root, t.w, "_NET_MOVERESIZE_WINDOW",
                   {flags, 0, 0, client_width, client_height});
    } else {
      XResizeWindow(t.dpy, t.w, static_cast<unsigned>(client_width),
                    static_cast<unsigned>(client_height));
    }
    XFlush(t.dpy);
  }
  return wait_until(std::max(wait_s, kPlaceSettleSeconds),
                    [&] { return size_is(id, outer_width, outer_height); }, check);
}

bool close(WindowId id) {
  Target t(id);
  if (!t.exists) return false;
  if (t.managed) {
    send_to_root(t.dpy, t.root, t.w, "_NET_CLOSE_WINDOW", {CurrentTime, kSourcePager});
    XFlush(t.dpy);
    return true;
  }
  // Unmanaged: ask the client itself, if it has said it understands.
  Atom* protocols = nullptr;
  int count = 0;
  const Atom delete_window = atom(t.dpy, "WM_DELETE_WINDOW");
  bool supported = false;
  if (XGetWMProtocols(t.dpy, t.w, &protocols, &count)) {
    XPtr<Atom> owned(protocols);
    supported = std::find(protocols, protocols + count, delete_window) != protocols + count;
  }
  if (!supported) return false;
  ErrorTrap trap(t.dpy);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = t.w;
  ev.xclient.message_type = atom(t.dpy, "WM_PROTOCOLS");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(delete_window);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(t.dpy, t.w, False, NoEventMask, &ev);
  return !trap.failed();
}

}  // namespace qv::desktop::x11
