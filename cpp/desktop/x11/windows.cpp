// Queries about top-level client windows. The requests that change them are
// in x11_window_requests.cpp.
#include "desktop/x11/windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/listed_windows.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"
#include "desktop/x11/window_reads.hpp"

namespace qv::desktop::x11 {
namespace {

// An empty result can mean an untitled window or one that is gone; window_label() tells the two
// apart.
std::string title_of(Display* dpy, Window w) {
  return read_windows(dpy, {w}, WindowReads::Title).front().title;
}

// The windows that still exist, each described, in their order.
std::vector<ClientWindow> describe(Display* dpy, const std::vector<Window>& windows, Window root) {
  // Results are matched to windows by index: read[i] belongs to windows[i].
  std::vector<WindowRead> read = read_windows(dpy, windows, WindowReads::All, root);
  std::vector<ClientWindow> out;
  for (size_t i = 0; i < windows.size(); ++i) {
    WindowRead& r = read[i];
    // Skipped entries leave no gap, so the result can be shorter than the input, and
    // client_window() takes an empty one as no such window.
    if (windows[i] == 0 || !r.geometry) continue;
    out.push_back(ClientWindow{windows[i], r.pid, std::move(r.title), std::move(r.wm_class),
                               std::move(r.wm_instance), r.geometry->outer, r.mapped, r.screen});
  }
  return out;
}

// Without a window manager nothing keeps a client list; the clients are the
// mapped children of the root that look like application windows.
std::vector<Window> unmanaged_top_levels(Display* dpy, Window root) {
  std::vector<Window> out;
  for (const ChildWindow& c : root_children(dpy, root)) {
    // Override-redirect windows, such as menus and tooltips, ask to be left alone by window
    // managers and so are no clients.
    if (c.attrs.map_state == IsUnmapped || c.attrs.override_redirect) continue;
    // One sign is enough: WM_STATE, or a non-empty title in either the old or the _NET property.
    // The tests stop at the first that holds.
    if (has_wm_state(dpy, c.id) || !text_property(dpy, c.id, XA_WM_NAME).empty() ||
        !text_property(dpy, c.id, atom(dpy, "_NET_WM_NAME")).empty()) {
      out.push_back(c.id);
    }
  }
  return out;
}

// An empty list makes has_state() false for every atom, so a window without the property counts as
// having no state at all.
std::vector<Atom> net_wm_state(Display* dpy, Window w) {
  auto items = long_property(dpy, w, atom(dpy, "_NET_WM_STATE"), XA_ATOM);
  return {items.begin(), items.end()};
}

bool has_state(const std::vector<Atom>& states, Atom a) {
  return std::find(states.begin(), states.end(), a) != states.end();
}

// No desktop has more workspaces than a pager could show; a count past
// this is another client's scribble.
constexpr long kMostWorkspaces = 4096;

// WM_STATE is both the name and the type of the property, hence the atom passed twice. Its first
// item is the state; a window without the property counts as withdrawn.
long wm_state_of(Display* dpy, Window w) {
  const Atom wm_state = atom(dpy, "WM_STATE");
  const auto state = long_property(dpy, w, wm_state, wm_state, 1);
  return state.empty() ? WithdrawnState : static_cast<long>(state[0]);
}

// other_workspace() for a window whose WM_STATE is `state`, on the screen
// of `root`.
std::optional<long> other_workspace_of(Display* dpy, Window w, Window root, long state) {
  if (state != NormalState && state != IconicState) return std::nullopt;
  // What a window manager that has gone left on the root says nothing.
  if (wm_check_window(dpy, root) == 0) return std::nullopt;
  const auto count = bounded_cardinals(dpy, root, atom(dpy, "_NET_NUMBER_OF_DESKTOPS"), 1, kMostWorkspaces);
  // A count of 0 would make the last index -1, so it ends here as unknown.
  if (!count || (*count)[0] == 0) return std::nullopt;
  // Workspaces count from 0. With a count of 4 the last is 3: a window on 2 while 0 is shown gives
  // 2, and a window on 0 gives nothing. Nothing therefore means either the shown workspace or an
  // unknown one.
  const long last = (*count)[0] - 1;
  const auto shown = bounded_cardinals(dpy, root, atom(dpy, "_NET_CURRENT_DESKTOP"), 1, last);
  // A window on every workspace says 0xFFFFFFFF, past the last one.
  const auto on = bounded_cardinals(dpy, w, atom(dpy, "_NET_WM_DESKTOP"), 1, last);
  if (!shown || !on || (*on)[0] == (*shown)[0]) return std::nullopt;
  return (*on)[0];
}

std::vector<Window> top_levels_on(Display* dpy, Window root) {
  // A list that is there but empty is taken as it is; only a missing one leads to the search among
  // the root's children.
  auto listed = managed_windows(dpy, root, atom(dpy, "_NET_CLIENT_LIST"));
  return listed ? std::move(*listed) : unmanaged_top_levels(dpy, root);
}

}  // namespace

// Goes through the screens one after the other under a single lock, so the windows of one screen
// stay together in the result.
std::vector<ClientWindow> client_windows() {
  DisplayLock lock;
  Display* dpy = lock.display();
  std::vector<ClientWindow> out;
  for (const Window root : screen_roots(dpy)) {
    std::vector<ClientWindow> on_screen = describe(dpy, top_levels_on(dpy, root), root);
    out.insert(out.end(), std::make_move_iterator(on_screen.begin()), std::make_move_iterator(on_screen.end()));
  }
  return out;
}

// An on_root of 0 means the default root of the lock. Unlike client_windows(), this does not fall
// back to the root's children: without a list the result is empty.
std::vector<WindowId> listed_client_ids(WindowId on_root) {
  DisplayLock lock;
  Display* dpy = lock.display();
  const Window root = on_root ? static_cast<Window>(on_root) : lock.root();
  const auto list = managed_windows(dpy, root, atom(dpy, "_NET_CLIENT_LIST"));
  if (!list) return {};
  return {list->begin(), list->end()};
}

// No root is known here, so 0 is passed for it. An id of 0 is dropped by describe() and gives
// nothing.
std::optional<ClientWindow> client_window(WindowId id) {
  DisplayLock lock;
  std::vector<ClientWindow> found = describe(lock.display(), {static_cast<Window>(id)}, 0);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::string window_title(WindowId id) {
  if (id == 0) return {};
  DisplayLock lock;
  return title_of(lock.display(), static_cast<Window>(id));
}

bool window_exists(WindowId id) {
  if (id == 0) return false;
  DisplayLock lock;
  XWindowAttributes attrs{};
  return XGetWindowAttributes(lock.display(), static_cast<Window>(id), &attrs) != 0;
}

// Tells only whether a window manager could take the window on, not whether one has;
// is_managed_window() answers that.
bool may_be_managed(WindowId id) {
  DisplayLock lock;
  const auto w = static_cast<Window>(id);
  XWindowAttributes attrs{};
  return w != 0 && w != lock.root() && XGetWindowAttributes(lock.display(), w, &attrs) != 0 &&
         !attrs.override_redirect;
}

bool is_managed_window(WindowId id) {
  DisplayLock lock;
  const auto w = static_cast<Window>(id);
  // The window's own root is looked up first, because the question is put to that root, which need
  // not be the default one.
  const auto place = w == 0 ? std::nullopt : tree_place(lock.display(), w);
  return place && is_managed(lock.display(), place->root, w);
}

std::optional<WindowLabel> window_label(WindowId id) {
  if (id == 0) return std::nullopt;
  DisplayLock lock;
  Display* dpy = lock.display();
  const auto w = static_cast<Window>(id);
  WindowRead read = std::move(read_windows(dpy, {w}, WindowReads::Title | WindowReads::Process).front());
  // A gone window reads as one without a title: only that needs a look
  // whether it still exists.
  XWindowAttributes attrs{};
  if (read.title.empty() && !XGetWindowAttributes(dpy, w, &attrs)) return std::nullopt;
  return WindowLabel{read.pid, std::move(read.title)};
}

int window_process(WindowId id) {
  if (id == 0) return 0;
  DisplayLock lock;
  return window_pid(lock.display(), static_cast<Window>(id));
}

// The X server can hand out an id again once its client is gone, so an existing window is not
// enough: its process must match too.
bool still_window_of(WindowId id, int pid) {
  if (id == 0) return false;
  DisplayLock lock;
  Display* dpy = lock.display();
  XWindowAttributes attrs{};
  return XGetWindowAttributes(dpy, static_cast<Window>(id), &attrs) &&
         window_pid(dpy, static_cast<Window>(id)) == pid;
}

WindowId active_window(WindowId on_root) {
  DisplayLock lock;
  Display* dpy = lock.display();
  const Window root = on_root ? static_cast<Window>(on_root) : lock.root();
  // The root's property counts only while a window manager runs, since one that has gone may leave
  // an old value behind.
  if (wm_check_window(dpy, root) != 0) {
    auto active = long_property(dpy, root, atom(dpy, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return active.empty() ? 0 : active[0];
  }
  // Without a window manager the active window is the top-level window that
  // holds the input focus.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  // None and PointerRoot are special focus values, not windows, and must be sorted out before the
  // tree is searched.
  if (focus == None || focus == PointerRoot || focus == root) return 0;
  // The focus often sits on an inner window, so the search goes outward from it.
  return outermost_window(dpy, focus).value_or(0);
}

WindowId root_window() {
  DisplayLock lock;
  return lock.root();
}

// Both directions are required: a window stretched only in height or only in width is not
// maximized.
bool is_maximized(WindowId id) {
  DisplayLock lock;
  Display* dpy = lock.display();
  auto states = net_wm_state(dpy, id);
  return has_state(states, atom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT")) &&
         has_state(states, atom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ"));
}

bool is_minimized(WindowId id) {
  DisplayLock lock;
  Display* dpy = lock.display();
  const auto w = static_cast<Window>(id);
  if (has_state(net_wm_state(dpy, w), atom(dpy, "_NET_WM_STATE_HIDDEN"))) return true;
  // Iconic alone is not proof, as a window on another workspace can be iconic too. An iconic
  // window on workspace 2 while 0 is shown is not minimized; one on 0 is, and so is one whose
  // workspace is unknown.
  if (wm_state_of(dpy, w) != IconicState) return false;
  const auto place = tree_place(dpy, w);
  return place && !other_workspace_of(dpy, w, place->root, IconicState);
}

std::optional<long> other_workspace(WindowId id) {
  DisplayLock lock;
  Display* dpy = lock.display();
  const auto w = static_cast<Window>(id);
  const auto place = w == 0 ? std::nullopt : tree_place(dpy, w);
  if (!place) return std::nullopt;
  // A withdrawn window gives nothing, whatever workspace it names, because only the normal and
  // iconic states are looked into.
  return other_workspace_of(dpy, w, place->root, wm_state_of(dpy, w));
}

bool is_above(WindowId id) {
  DisplayLock lock;
  Display* dpy = lock.display();
  return has_state(net_wm_state(dpy, id), atom(dpy, "_NET_WM_STATE_ABOVE"));
}

bool is_withdrawn(WindowId id) {
  DisplayLock lock;
  Display* dpy = lock.display();
  const auto w = static_cast<Window>(id);
  XWindowAttributes attrs{};
  // Being unmapped is not enough, since a minimized window is commonly unmapped too; WM_STATE
  // tells them apart. It is read last, only for an existing window that passed the other tests. A
  // gone window gives false, not true.
  return w != 0 && XGetWindowAttributes(dpy, w, &attrs) && w != attrs.root && !attrs.override_redirect &&
         attrs.map_state == IsUnmapped && wm_state_of(dpy, w) == WithdrawnState;
}

bool is_viewable(WindowId id) {
  if (id == 0) return false;
  DisplayLock lock;
  XWindowAttributes attrs{};
  // IsViewable needs all ancestors mapped as well, so a mapped window inside an unmapped one gives
  // false. A window fully covered by others still counts as viewable.
  return XGetWindowAttributes(lock.display(), static_cast<Window>(id), &attrs) &&
         attrs.map_state == IsViewable;
}

}  // namespace qv::desktop::x11
