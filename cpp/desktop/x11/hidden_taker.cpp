/*
 * Walks the root's children, bottom of the stack first, and returns the first shown input-only,
 * override-redirect window whose process is none of the excluded ones.
 */
#include "desktop/x11/hidden_taker.hpp"

#include "core/process_id.hpp"
#include "desktop/session/window_manager.hpp"
#include "desktop/x11/grab_holder.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"

namespace qv::desktop::x11 {

std::optional<Window> hidden_taker(Display* dpy, int screen, int program) {
  const Window root = RootWindow(dpy, screen);
  const session::WindowManager manager = session::window_manager(dpy, root);
  for (const ChildWindow& child : root_children(dpy, root)) {
    if (child.attrs.c_class != InputOnly || !child.attrs.override_redirect) continue;
    if (session::made_by(dpy, manager, child.id) || !shown_and_pressable(dpy, screen, child)) continue;
    const int pid = window_pid(dpy, child.id);
    // A pid of 0 names no process, so such a window cannot be told from the excluded ones and is
    // passed over.
    if (pid == 0 || pid == program || pid == manager.pid || pid == core::process_id()) continue;
    return child.id;
  }
  return std::nullopt;
}

}  // namespace qv::desktop::x11
