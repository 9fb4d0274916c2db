#pragma once
// Top-level client windows through Xlib and the EWMH requests that the
// window manager serves (openbox on the test desktop).
#include <optional>
#include <string>
#include <vector>

#include "core/interrupt.hpp"
#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

struct ClientWindow {
  WindowId id = 0;
  int pid = 0;                 // its process (window_pid.hpp), 0 when unknown
  std::string title;           // _NET_WM_NAME (UTF-8), else WM_NAME
  std::string wm_class;        // WM_CLASS class part
  std::string wm_instance;     // WM_CLASS instance part
  Rect rect;                   // outer rectangle, frame included (geometry.hpp)
  bool mapped = false;
  int screen = 0;              // the screen of the display it is on (screens.hpp)
};

// The window manager's client list (_NET_CLIENT_LIST), in mapping order, of
// windows that exist (listed_windows.hpp), all read at once
// (window_reads.hpp); without a window
// manager, the mapped children of the root that have
// WM_STATE or a title. Those of the default screen first, then those of the
// display's other screens (each screen has a window manager of its own, or
// none), each with its rectangle in its own screen's coordinates.
std::vector<ClientWindow> client_windows();
std::optional<ClientWindow> client_window(WindowId id);  // none when gone
// The ids alone on the window manager's client list, each once, as far as
// listed_windows.hpp takes them (an id of no window may be among them),
// without reading each window; none without a live window manager. Of the screen whose root is
// `root`, of the default screen for 0.
std::vector<WindowId> listed_client_ids(WindowId root = 0);
// The title alone (as ClientWindow::title); "" when it has none or is gone.
std::string window_title(WindowId id);
bool window_exists(WindowId id);
// Whether a window manager may have `id` among its clients, now or once it
// gets to it: a window that is there, not the root, and not override-redirect
// (which no window manager takes on, as the window manager's own windows).
bool may_be_managed(WindowId id);
// Whether a live window manager of its screen lists the window among its
// clients now.
bool is_managed_window(WindowId id);

// What tells a window from another that took its id after it had gone (X
// gives a closed connection's ids to the next client): its process and its
// title, read in fewer requests than a whole ClientWindow. None when gone.
struct WindowLabel {
  int pid = 0;
  std::string title;
  bool operator==(const WindowLabel&) const = default;
};
std::optional<WindowLabel> window_label(WindowId id);
// The process of a window as window_pid.hpp tells it; 0 when unknown. The
// server names a gone window's client while that client lives: whether the
// window exists is a question of its own.
int window_process(WindowId id);
// Whether the window exists and has the process `pid` (window_process) that
// it had when it was found: a window that took the id of a gone one belongs
// to another client.
bool still_window_of(WindowId id, int pid);
// 0 when none. Of the screen whose root is `root`, of the default screen
// for 0: each screen's window manager names its own.
WindowId active_window(WindowId root = 0);
WindowId root_window();

// EWMH state of a client window.
bool is_maximized(WindowId id);   // both _NET_WM_STATE_MAXIMIZED_VERT and _HORZ
// _NET_WM_STATE_HIDDEN, or WM_STATE Iconic for a window that is not on
// another workspace: ICCCM's Iconic state is also what a window manager
// (openbox) gives a window it keeps on a workspace not shown now.
bool is_minimized(WindowId id);
bool is_above(WindowId id);       // _NET_WM_STATE_ABOVE
bool is_viewable(WindowId id);
// Withdrawn (ICCCM): a client window that is not mapped and has no WM_STATE
// other than Withdrawn, as its program or a hide request leaves it; no
// window manager keeps it (minimised or on another workspace) until it is
// mapped again. False for override-redirect windows and the root.
bool is_withdrawn(WindowId id);
// The workspace, other than the one shown, on which the window manager
// keeps the window (_NET_WM_DESKTOP, _NET_CURRENT_DESKTOP, both within
// _NET_NUMBER_OF_DESKTOPS); none for a window on the one shown or on every
// one, a withdrawn one, and where the window manager tells no workspaces.
std::optional<long> other_workspace(WindowId id);

// Requests; each returns once the window has reached the wanted state, or
// once the window manager has answered (window_manager_answer.hpp) and had
// up to `wait_s` to carry the request out, and answers whether the window
// reached the state (or, for close, whether the request was delivered). A
// window manager that does not answer within max(wait_s, 5 s) raises
// core::Timeout: one that is busy for a moment is waited for, and one that
// does not answer is not said to have refused. Each runs `check` while it
// waits. An activation answers false, asking nothing, where xscreensaver
// or the session says it has locked the screen (pointer_grab.hpp): the
// window would be neither seen nor used.
bool activate(WindowId id, double wait_s, const core::InterruptCheck& check = {});
bool map_window(WindowId id, double wait_s, const core::InterruptCheck& check = {});
bool unmap_window(WindowId id, double wait_s);
bool maximize(WindowId id, double wait_s, const core::InterruptCheck& check = {});
bool minimize(WindowId id, double wait_s, const core::InterruptCheck& check = {});
bool restore(WindowId id, double wait_s, const core::InterruptCheck& check = {});
bool set_above(WindowId id, bool above, double wait_s, const core::InterruptCheck& check = {});
// Both act on the outer rectangle that `ClientWindow::rect` reports: a move
// puts its corner at x/y, a resize gives it width x height, the frame's own
// sides and the window's border included, as far as the sizes that the
// window asks the window manager to keep to allow (geometry.hpp: its size
// steps, least and largest size). A place or size that X cannot carry (past
// 16 bits) raises core::InvalidArgument before anything is sent.
bool move(WindowId id, int x, int y, double wait_s, const core::InterruptCheck& check = {});
bool resize(WindowId id, int width, int height, double wait_s,
            const core::InterruptCheck& check = {});
bool close(WindowId id);  // _NET_CLOSE_WINDOW (WM_DELETE_WINDOW without a WM)

}  // namespace qv::desktop::x11
