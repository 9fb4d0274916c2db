#include "desktop/x11/modal_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::x11 {

namespace {

// Deeper than any chain of dialogs a program opens one from another.
constexpr int kMaxTransientChain = 16;

Window transient_for(Display* dpy, Window w) {
  Window parent = 0;
  if (!XGetTransientForHint(dpy, w, &parent)) return 0;
  return parent;
}

bool declares_modal(Display* dpy, Window w) {
  const auto states = long_property(dpy, w, atom(dpy, "_NET_WM_STATE"), XA_ATOM);
  return std::find(states.begin(), states.end(), atom(dpy, "_NET_WM_STATE_MODAL")) != states.end();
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
  const auto stack =
      long_property(dpy, root, atom(dpy, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
  const auto own = std::find(stack.begin(), stack.end(), w);
  if (own == stack.end()) return std::nullopt;
  for (auto it = stack.end(); it != own + 1;) {
    const Window d = *--it;
    if (!declares_modal(dpy, d)) continue;
    const Window parent = transient_for(dpy, d);
    const bool of_its_own = parent == w;
    const bool of_the_program =
        parent == 0 || std::find(stack.begin(), stack.end(), parent) == stack.end();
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
