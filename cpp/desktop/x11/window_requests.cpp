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
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/number_text.hpp"
#include "desktop/session/shell_overview.hpp"
#include "desktop/session/window_manager.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/pointer_grab.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/window_gravity.hpp"
#include "desktop/x11/window_manager_answer.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// A window manager answers a request within a few milliseconds, and goes on
// with what the request set off among its own events (the focus that an
// activation moves comes back to it as an event, and only then does it
// announce the active window): a request is judged this long after the
// answer at the earliest.
constexpr double kSettleSeconds = 0.3;
constexpr double kPollSeconds = 0.01;
// How long a window manager may take to answer before it counts as not
// answering: one at work on a loaded desktop, or stopped for a moment,
// answers within this and carries the request out then.
constexpr double kAnswerSeconds = 5.0;
// A live window manager that serves no question to ask it is taken to have
// answered after this long; without a live one, nobody is to answer.
constexpr double kUnaskedSeconds = 1.0;
// A window manager announces a new state before it has finished laying the
// window out, and may animate the change (openbox slides iconified windows
// in and out). Where the state is what the caller asked for, the window's
// geometry must also have come to rest before the answer, or a capture or a
// click that follows lands on a window still in motion.
constexpr auto kRestFor = std::chrono::milliseconds(60);

// Deeper than any chain of submenus a program opens one from another.
constexpr int kMostPopupChain = 16;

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

// What a request waits for.
struct Goal {
  // The window is as the request wants it.
  std::function<bool()> reached;
  // ... and that counts once its geometry has come to rest (a state that the
  // window manager announces before it has laid the window out).
  bool rest = false;
  // For a move: the window came to rest away from where it was, somewhere
  // else than asked; the window manager has placed it, and nothing more
  // comes.
  std::optional<Rect> moved_from{};
};

// Waits for the outcome of a request that `question` followed (none: the
// request went to the server itself, which has carried it out already).
// True as soon as the goal is reached once the window manager has answered
// (or the time for its answer is over). False once the window manager has
// answered and had kSettleSeconds more, the caller's `wait_s` is over and
// the window has come to rest; or when the window has gone. A window manager
// that has not answered within max(wait_s, kAnswerSeconds) raises
// core::Timeout naming what it was `asked`.
bool await_outcome(WindowId id, WindowManagerQuestion* question, double wait_s, const Goal& goal,
                   const std::string& asked, const core::InterruptCheck& check) {
  const auto start = Clock::now();
  const auto seconds = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  const auto wanted_end = start + seconds(std::max(wait_s, kSettleSeconds));
  const double answer_bound = std::max(wait_s, kAnswerSeconds);
  const auto answer_end = start + seconds(answer_bound);
  std::optional<Clock::time_point> answered_at;
  auto settle = seconds(kSettleSeconds);
  if (!question || !question->asked()) {
    answered_at = start;
    if (question && question->live()) settle = seconds(kUnaskedSeconds);
  }
  std::optional<Rect> last;
  auto still_since = start;
  for (;;) {
    const auto g = window_geometry(id);
    if (!g) return false;
    const auto now = Clock::now();
    if (!last || !(*last == g->outer)) {
      last = g->outer;
      still_since = now;
    }
    const bool at_rest = now - still_since >= kRestFor;
    if (!answered_at && question->answered()) answered_at = now;
    // Until the window manager has dealt with the request, the window tells
    // nothing of it: one already as asked (moved to where it is) may yet be
    // moved by it, as openbox moves a window of a middle gravity.
    const bool dealt_with = answered_at || now >= answer_end;
    // Reached, though still moving when the time is up: still reached.
    if (dealt_with && goal.reached() && (!goal.rest || at_rest || now >= wanted_end)) return true;
    if (dealt_with && goal.moved_from && at_rest && !(*goal.moved_from == *last)) return false;
    if (answered_at) {
      if (now >= std::max(wanted_end, *answered_at + settle) && (at_rest || now >= answer_end)) return false;
    } else if (now >= answer_end) {
      throw core::Timeout("the window manager did not answer within " + core::short_number_text(answer_bound) +
                          " s when asked " + asked);
    }
    if (answered_at) {
      core::interruptible_sleep(kPollSeconds, check);
    } else {
      // The window is read again as soon as the answer comes, the request
      // dealt with by then.
      if (check) check();
      question->wait(kPollSeconds);
    }
  }
}

// A question behind a request to the window manager of the screen of
// `root`; none for a window it does not manage, whose requests the server
// carries out itself.
std::unique_ptr<WindowManagerQuestion> question_after(bool managed, Window root) {
  return managed ? std::make_unique<WindowManagerQuestion>(root) : nullptr;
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

// The root of the window's own screen (each screen of a display has its
// own, and its own window manager); 0 when the window has gone.
Window root_of(WindowId id) {
  DisplayLock lock;
  const auto place = id == 0 ? std::nullopt : tree_place(lock.display(), static_cast<Window>(id));
  return place ? place->root : 0;
}

// A window that a live window manager does not list may be one that it is
// taking on right now (it shows a window before it lists it) or has yet to
// get to: whether the window is managed is told once it has caught up. One
// that stays unlisted (withdrawn) costs a question.
bool caught_up_on(WindowId id) {
  if (!may_be_managed(id)) return false;
  const Window root = root_of(id);
  if (root == 0) return false;
  const auto listed = listed_client_ids(root);
  if (std::find(listed.begin(), listed.end(), id) != listed.end()) return false;
  return window_manager_listed_more(listed, root);
}

// The common frame of a request: the display lock for the time of sending,
// and whether the window is there and whom to ask: the window manager of
// the window's own screen.
struct Target {
  // First, without the lock: the wait must not keep other threads off the
  // display.
  bool caught_up;
  DisplayLock lock;
  Display* dpy = lock.display();
  Window root = 0;
  int screen = 0;
  Window w;
  bool exists = false;
  bool managed = false;
  int border = 0;

  explicit Target(WindowId id) : caught_up(caught_up_on(id)), w(static_cast<Window>(id)) {
    XWindowAttributes attrs{};
    if (w == 0 || !XGetWindowAttributes(dpy, w, &attrs)) return;
    root = attrs.root;
    screen = XScreenNumberOfScreen(attrs.screen);
    border = attrs.border_width;
    // A root is no client window: requests on it answer false.
    exists = w != root;
    managed = exists && is_managed(dpy, root, w);
  }
};

// Whether the window is shown, or kept by the window manager on a workspace
// not shown now: what a window shown by a request may come to.
bool shown_where_kept(WindowId id) { return is_viewable(id) || other_workspace(id).has_value(); }

// Whether the window manager draws the screen itself (its client owns the
// screen's compositing-manager selection, _NET_WM_CM_Sn). GNOME's keeps a
// minimised window's frame mapped and only leaves it out of what it draws:
// X's mapping does not tell whether the frame shows there.
bool window_manager_composites(Display* dpy, Window root, int screen) {
  const Window owner =
      XGetSelectionOwner(dpy, atom(dpy, ("_NET_WM_CM_S" + std::to_string(screen)).c_str()));
  return owner != None && session::made_by(dpy, session::window_manager(dpy, root), owner);
}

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
  const auto g = window_geometry(t.dpy, t.w);
  if (!g) return std::nullopt;
  return g->outer;
}

// Whether the window manager declares the sides of the frame it put around
// the window (_NET_FRAME_EXTENTS), which every stacking manager does.
bool declares_frame(Display* dpy, Window w) {
  return declared_sides(dpy, w, "_NET_FRAME_EXTENTS").has_value();
}

// The request that puts the outer corner, the same rectangle that the
// window's geometry reports (geometry.hpp), at (x, y): in the window's own
// gravity (window_gravity.hpp), or in NorthWest, whose point is the corner
// itself, where the point in its own would lie past what X carries.
GravityPoint corner_request(const Target& t, int x, int y) {
  const GravityPoint corner{kNorthWestGravity, x, y};
  const long gravity = window_gravity(t.dpy, t.w);
  const auto g = gravity == kNorthWestGravity ? std::nullopt : window_geometry(t.dpy, t.w);
  if (!g) return corner;
  const GravityPoint point = gravity_point(gravity, *g, t.border, x, y);
  return carried(point.x, kLeastPosition) && carried(point.y, kLeastPosition) ? point : corner;
}

// Sends the request of a move, or of a resize too where `size` is given
// (x and y for the place the window has); answers the gravity it spoke.
long send_place(const Target& t, int x, int y, std::optional<std::pair<int, int>> size = std::nullopt) {
  const GravityPoint point = corner_request(t, x, y);
  const long flags = point.gravity | (1L << 8) | (1L << 9) | (size ? (1L << 10) | (1L << 11) : 0L) |
                     (kSourcePager << 12);
  send_to_root(t.dpy, t.root, t.w, "_NET_MOVERESIZE_WINDOW",
               {flags, point.x, point.y, size ? size->first : 0L, size ? size->second : 0L});
  XFlush(t.dpy);
  return point.gravity;
}

// Answers the gravity that the request spoke (none: the server moved it).
std::optional<long> send_move(const Target& t, int x, int y) {
  if (t.managed) return send_place(t, x, y);
  // A window's own position is the outer corner of its border.
  XMoveWindow(t.dpy, t.w, x, y);
  XFlush(t.dpy);
  return std::nullopt;
}

// Whether the window's program holds the pointer grabbed for a popup of its
// own on top (its open menu or list): the window is already the one with
// the menu, and raised over it, it would take the press meant for the
// menu's item, on which the program closes the menu.
bool under_own_popup(WindowId id, const std::optional<GrabHolder>& grab) {
  const TopWindow* popup = grab ? grab->popup() : nullptr;
  if (popup == nullptr || !popup->popup || popup->tooltip) return false;
  if (popup->pid == 0 || popup->pid != window_process(id)) return false;
  // Only the window the popup belongs to: another window of the program
  // takes no press meant for the menu, and left where it is it may stay
  // under another program's window where no window manager raises it.
  // GTK names the window (a submenu names its parent menu) transient for,
  // Qt its window or, where it has none, its client leader, which is never
  // mapped; a popup that names no shown window opens in the window that
  // holds the focus.
  {
    DisplayLock lock;
    Display* dpy = lock.display();
    ErrorTrap trap(dpy);
    Window at = static_cast<Window>(popup->client);
    bool named = false;
    for (int depth = 0; depth < kMostPopupChain; ++depth) {
      Window parent = 0;
      if (!XGetTransientForHint(dpy, at, &parent) || parent == 0 || trap.failed()) break;
      if (parent == static_cast<Window>(id)) return true;
      XWindowAttributes attrs{};
      if (!XGetWindowAttributes(dpy, parent, &attrs) || attrs.map_state != IsViewable || parent == attrs.root) {
        break;
      }
      named = true;
      at = parent;
    }
    if (named) return false;
  }
  return keyboard_window() == id;
}

// Another client's grab of the pointer on the window's screen, where one is
// held.
std::optional<GrabHolder> grab_over(WindowId id) {
  const auto screen = screen_of_window(id);
  return screen ? pointer_grab(*screen) : std::nullopt;
}

}  // namespace

bool activate(WindowId id, double wait_s, const core::InterruptCheck& check) {
  // GNOME Shell's overview gives no window the focus while it is open: it is
  // closed first, as a person's click on the window's thumbnail closes it.
  if (const auto screen = screen_of_window(id)) session::close_overview(*screen, kAnswerSeconds, check);
  // The activation of a minimised window shows it; a withdrawn one is no
  // client of the window manager's, which would not activate it at all. It
  // is mapped first and activated once the window manager has shown it.
  if (is_withdrawn(id)) map_window(id, wait_s, check);
  std::unique_ptr<WindowManagerQuestion> question;
  // Activated where it is: the workspace that holds it is shown first, as a
  // pager does (asked to activate a window elsewhere, a window manager may
  // only mark it as wanting attention).
  const std::optional<long> workspace = other_workspace(id);
  const auto grab = grab_over(id);
  // A locker covers every window and takes every input: a window activated
  // under it can be neither seen nor used, whatever the window manager
  // answers.
  if (grab && grab->screen_saver != nullptr) return false;
  const bool raise = !under_own_popup(id, grab);
  Window root = 0;
  {
    Target t(id);
    if (!t.exists) return false;
    root = t.root;
    if (t.managed) {
      if (workspace) send_to_root(t.dpy, t.root, t.root, "_NET_CURRENT_DESKTOP", {*workspace, CurrentTime});
      send_activate(t.dpy, t.root, t.w);
      // The stacking request is ours to make explicit: not every window
      // manager raises what it activates.
      if (raise) send_to_root(t.dpy, t.root, t.w, "_NET_RESTACK_WINDOW", {kSourcePager, 0, Above});
    } else {
      ErrorTrap trap(t.dpy);
      if (raise) XRaiseWindow(t.dpy, t.w);
      XSetInputFocus(t.dpy, t.w, RevertToParent, CurrentTime);
      if (trap.failed()) return false;  // gone, or not viewable
    }
    XFlush(t.dpy);
    question = question_after(t.managed, t.root);
  }
  // Active is what the window shows as well: mapped, and holding the input
  // focus that keys go to. The root's _NET_ACTIVE_WINDOW alone is only what
  // the window manager wrote last, and a stopped one leaves it naming a
  // window that has lost both since (hidden, the focus gone elsewhere).
  const auto active = [id, root] { return active_window(root) == id && is_viewable(id) && keyboard_window() == id; };
  return await_outcome(id, question.get(), wait_s, {.reached = active, .rest = true}, "to activate the window",
                       check);
}

bool map_window(WindowId id, double wait_s, const core::InterruptCheck& check) {
  std::unique_ptr<WindowManagerQuestion> question;
  {
    Target t(id);
    if (!t.exists) return false;
    XMapWindow(t.dpy, t.w);
    XFlush(t.dpy);
    // A withdrawn window is no managed one, but its map goes to the window
    // manager all the same.
    question = std::make_unique<WindowManagerQuestion>(t.root);
  }
  return await_outcome(id, question.get(), wait_s, {.reached = [id] { return shown_where_kept(id); }, .rest = true},
                       "to show the window", check);
}

bool unmap_window(WindowId id, double wait_s) {
  std::unique_ptr<WindowManagerQuestion> question;
  {
    Target t(id);
    if (!t.exists) return false;
    // Withdrawn, as ICCCM asks: the window manager lets go of the window
    // and a later map starts it afresh. The server unmaps it at once; the
    // window manager lets go when it gets to it, and until then the window
    // is neither its client nor withdrawn (a map or an activation then
    // goes to a window that it is about to drop).
    XWithdrawWindow(t.dpy, t.w, t.screen);
    XFlush(t.dpy);
    question = question_after(t.managed, t.root);
  }
  return await_outcome(id, question.get(), wait_s,
                       {.reached = [id] { return window_exists(id) && !is_viewable(id); }}, "to hide the window",
                       {});
}

bool maximize(WindowId id, double wait_s, const core::InterruptCheck& check) {
  std::unique_ptr<WindowManagerQuestion> question;
  {
    Target t(id);
    if (!t.managed) return false;  // nobody to keep the state
    send_state(t.dpy, t.root, t.w, kStateAdd, "_NET_WM_STATE_MAXIMIZED_VERT",
               "_NET_WM_STATE_MAXIMIZED_HORZ");
    if (is_minimized(id)) send_activate(t.dpy, t.root, t.w);
    XFlush(t.dpy);
    question = question_after(true, t.root);
  }
  return await_outcome(id, question.get(), wait_s,
                       {.reached = [id] { return is_maximized(id) && !is_minimized(id); }, .rest = true},
                       "to maximise the window", check);
}

bool minimize(WindowId id, double wait_s, const core::InterruptCheck& check) {
  std::unique_ptr<WindowManagerQuestion> question;
  bool composited = false;
  {
    Target t(id);
    if (!t.managed) return false;
    composited = window_manager_composites(t.dpy, t.root, t.screen);
    // XIconifyWindow sends the ICCCM WM_CHANGE_STATE request.
    XIconifyWindow(t.dpy, t.w, t.screen);
    XFlush(t.dpy);
    question = question_after(true, t.root);
  }
  // Off the screen, too: the window manager unmaps the client at once but
  // may still be animating its frame away. One that draws the screen itself
  // says what shows by the window's state alone.
  return await_outcome(id, question.get(), wait_s,
                       {.reached = [id, composited] {
                         return is_minimized(id) && (composited || !frame_on_screen(id));
                       }},
                       "to minimise the window", check);
}

bool restore(WindowId id, double wait_s, const core::InterruptCheck& check) {
  std::unique_ptr<WindowManagerQuestion> question;
  {
    Target t(id);
    if (!t.exists) return false;
    if (t.managed && is_maximized(id)) {
      send_state(t.dpy, t.root, t.w, kStateRemove, "_NET_WM_STATE_MAXIMIZED_VERT",
                 "_NET_WM_STATE_MAXIMIZED_HORZ");
    }
    if (is_minimized(id) || !shown_where_kept(id)) {
      // Mapping takes an iconic window back to the normal state (ICCCM) and
      // shows a withdrawn one.
      XMapWindow(t.dpy, t.w);
      if (t.managed) send_activate(t.dpy, t.root, t.w);
    }
    XFlush(t.dpy);
    question = std::make_unique<WindowManagerQuestion>(t.root);
  }
  return await_outcome(id, question.get(), wait_s,
                       {.reached = [id] { return !is_maximized(id) && !is_minimized(id) && shown_where_kept(id); },
                        .rest = true},
                       "to restore the window", check);
}

bool set_above(WindowId id, bool above, double wait_s, const core::InterruptCheck& check) {
  std::unique_ptr<WindowManagerQuestion> question;
  {
    Target t(id);
    if (!t.managed) return false;
    send_state(t.dpy, t.root, t.w, above ? kStateAdd : kStateRemove, "_NET_WM_STATE_ABOVE");
    XFlush(t.dpy);
    question = question_after(true, t.root);
  }
  return await_outcome(id, question.get(), wait_s, {.reached = [id, above] { return is_above(id) == above; }},
                       above ? "to keep the window on top" : "to stop keeping the window on top",
                       check);
}

namespace {

// Whether the window's outer corner is at (x, y).
bool at_corner(WindowId id, int x, int y) {
  const auto g = window_geometry(id);
  return g && g->outer.left == x && g->outer.top == y;
}

std::string corner_words(int x, int y) { return "for x " + std::to_string(x) + ", y " + std::to_string(y); }

// The request that put the outer corner at `landed` instead of (x, y) once
// more, moved by that difference: the window manager reckons its point
// otherwise than the request did, by a difference that stays. Not sent
// where it would lie past what X carries.
bool place_again(WindowId id, int x, int y, const Rect& landed, double wait_s, const core::InterruptCheck& check) {
  const long again_x = 2L * x - landed.left, again_y = 2L * y - landed.top;
  if (!carried(again_x, kLeastPosition) || !carried(again_y, kLeastPosition)) return false;
  std::unique_ptr<WindowManagerQuestion> question;
  {
    Target t(id);
    if (!t.exists) return false;
    send_move(t, static_cast<int>(again_x), static_cast<int>(again_y));
    question = question_after(t.managed, t.root);
  }
  return await_outcome(id, question.get(), wait_s,
                       {.reached = [id, x, y] { return at_corner(id, x, y); }, .moved_from = landed},
                       corner_words(x, y), check);
}

}  // namespace

bool move(WindowId id, int x, int y, double wait_s, const core::InterruptCheck& check) {
  require_carried("x", x, true);
  require_carried("y", y, true);
  std::optional<Rect> before;
  bool reckoned = false;
  std::unique_ptr<WindowManagerQuestion> question;
  {
    Target t(id);
    if (!t.exists) return false;
    before = outer_rect(t);
    const auto spoke = send_move(t, x, y);
    reckoned = spoke && (*spoke != kNorthWestGravity || !declares_frame(t.dpy, t.w));
    question = question_after(t.managed, t.root);
  }
  if (await_outcome(id, question.get(), wait_s,
                    {.reached = [id, x, y] { return at_corner(id, x, y); }, .moved_from = before},
                    corner_words(x, y), check)) {
    return true;
  }
  const auto landed = window_geometry(id);
  if (!landed) return false;
  // Where the point of the request was reckoned, the frame's corner may
  // land off by what the window manager reckons otherwise: by the frame's
  // own sides where it declares none (i3, which places the client window at
  // the point), by its own reading of a gravity (openbox's middle ones, a
  // border it took off). A window that did not move at all was refused (a
  // tiled one) and is left where it is.
  if (!reckoned || (before && *before == landed->outer)) return false;
  return place_again(id, x, y, landed->outer, wait_s, check);
}

bool resize(WindowId id, int width, int height, double wait_s,
            const core::InterruptCheck& check) {
  require_carried("width", width, false);
  require_carried("height", height, false);
  int client_width = 0, client_height = 0;
  SizeSteps steps;
  bool managed = false;
  bool in_own_gravity = false;
  Rect corner;
  std::unique_ptr<WindowManagerQuestion> question;
  {
    Target t(id);
    if (!t.exists) return false;
    const auto g = window_geometry(t.dpy, t.w);
    if (!g) return false;
    // The size asked for is the outer one; the window manager and X size
    // the client window, inside the frame and the border.
    const int extra_width = g->outer.width - g->client.width;
    const int extra_height = g->outer.height - g->client.height;
    // X has no empty windows: a size the frame alone fills asks for the
    // smallest one, and the other side still changes (the window manager
    // may keep a larger minimum).
    client_width = std::max(width - extra_width, 1);
    client_height = std::max(height - extra_height, 1);
    // What the window asks the window manager to keep to (a terminal's
    // whole character cells, a least size) decides what it gets.
    steps = size_steps(t.dpy, t.w);
    managed = t.managed;
    corner = g->outer;
    // A window of NorthWest gravity keeps its corner as it is; one of
    // another is given it in its own gravity's terms (window_gravity.hpp),
    // or the window manager reads the place it has in the wrong ones.
    in_own_gravity = t.managed && window_gravity(t.dpy, t.w) != kNorthWestGravity;
    if (in_own_gravity) {
      send_place(t, g->outer.left, g->outer.top, std::pair{client_width, client_height});
    } else if (t.managed) {
      const long flags = kNorthWestGravity | (1L << 10) | (1L << 11) | (kSourcePager << 12);
      send_to_root(t.dpy, t.root, t.w, "_NET_MOVERESIZE_WINDOW",
                   {flags, 0, 0, client_width, client_height});
    } else {
      XResizeWindow(t.dpy, t.w, static_cast<unsigned>(client_width),
                    static_cast<unsigned>(client_height));
    }
    XFlush(t.dpy);
    question = question_after(t.managed, t.root);
  }
  const auto client_size = [id]() -> std::optional<Rect> {
    const auto g = window_geometry(id);
    return g ? std::optional<Rect>(g->client) : std::nullopt;
  };
  const auto kept_to_steps = [&] {
    const auto c = client_size();
    return c && keeps_to_steps(steps, client_width, client_height, c->width, c->height);
  };
  const std::string asked = "for width " + std::to_string(width) + ", height " + std::to_string(height);
  if (managed) {
    if (!await_outcome(id, question.get(), wait_s, {.reached = kept_to_steps}, asked, check)) return false;
    // A corner that the window manager reckoned otherwise (openbox's middle
    // gravities, a border it took off) is put back where it was, as a move
    // puts it. What was asked is the size, which the window has.
    const auto sized = window_geometry(id);
    if (in_own_gravity && sized && (sized->outer.left != corner.left || sized->outer.top != corner.top)) {
      place_again(id, corner.left, corner.top, sized->outer, wait_s, check);
    }
    return true;
  }
  // Without a window manager the server sizes the window as asked at once,
  // and a toolkit that keeps to its own steps (GTK) sizes it to them a
  // moment later: the size asked, off the steps, is no answer yet. A
  // program that declares steps and keeps to none stays at the size asked.
  const bool stepped = steps.width_step > 1 || steps.height_step > 1;
  const auto on_own_steps = [&] {
    const auto c = client_size();
    return c && keeps_to_steps(steps, client_width, client_height, c->width, c->height) &&
           (!stepped || ((c->width - steps.base_width) % steps.width_step == 0 &&
                         (c->height - steps.base_height) % steps.height_step == 0));
  };
  if (await_outcome(id, nullptr, wait_s, {.reached = on_own_steps}, asked, check)) return true;
  const auto c = client_size();
  return c && ((c->width == client_width && c->height == client_height) || kept_to_steps());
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
