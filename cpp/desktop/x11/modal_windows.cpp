#include "desktop/x11/modal_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/listed_windows.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::x11 {

namespace {

// Deeper than any chain of dialogs a program opens one from another.
constexpr int kMaxTransientChain = 16;
// More states than the window manager conventions (EWMH) name for a window, each once.
constexpr long kMostStates = 64;

Window transient_for(Display* dpy, Window w) {
  Window parent = 0;
  if (!XGetTransientForHint(dpy, w, &parent)) return 0;
  return parent;
}

// Whether `w` is transient for `dialog`, directly or through others.
bool opened_from(Display* dpy, Window w, Window dialog) {
  Window at = w;
  for (int depth = 0; depth < kMaxTransientChain; ++depth) {
    at = transient_for(dpy, at);
    if (at == 0) return false;
    if (at == dialog) return true;
  }
  return false;
}

}  // namespace

std::optional<ModalDialog> modal_dialog_over(int screen, WindowId w, int pid) {
  if (w == 0) return std::nullopt;
  DisplayLock lock;
  Display* dpy = lock.display();
  if (screen < 0 || screen >= ScreenCount(dpy)) return std::nullopt;
  const Window root = RootWindow(dpy, screen);
  const std::vector<Window> stack = listed_windows(dpy, root, atom(dpy, "_NET_CLIENT_LIST_STACKING"));
  const auto own = std::find(stack.begin(), stack.end(), w);
  if (own == stack.end()) return std::nullopt;
  // Topmost first; their states all asked for at once.
  const std::vector<Window> above(stack.rbegin(), std::make_reverse_iterator(own + 1));
  const auto states = long_properties(dpy, above, atom(dpy, "_NET_WM_STATE"), XA_ATOM, kMostStates);
  const std::unordered_set<Window> listed(stack.begin(), stack.end());
  const Atom modal = atom(dpy, "_NET_WM_STATE_MODAL");
  for (size_t i = 0; i < above.size(); ++i) {
    if (std::find(states[i].begin(), states[i].end(), modal) == states[i].end()) continue;
    const Window d = above[i];
    const Window parent = transient_for(dpy, d);
    const bool of_its_own = parent == w;
    const bool of_the_program = parent == 0 || !listed.count(parent);
    if (!of_its_own && !of_the_program) continue;
    // A dialog for no window in particular must be the program's own.
    const int dialog_pid = window_pid(dpy, d);
    if (of_its_own ? pid != 0 && dialog_pid != 0 && dialog_pid != pid
                   : pid == 0 || dialog_pid != pid) {
      continue;
    }
    if (opened_from(dpy, static_cast<Window>(w), d)) continue;
    const auto geometry = window_geometry(dpy, d);
    if (!geometry) continue;
    return ModalDialog{d, dialog_pid, window_title(d), geometry->client};
  }
  return std::nullopt;
}

}  // namespace qv::desktop::x11
