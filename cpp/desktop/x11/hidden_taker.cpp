#include "desktop/x11/hidden_taker.hpp"

#include "core/process_id.hpp"
#include "desktop/x11/pointer_grab.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"

namespace qv::desktop::x11 {

std::optional<Window> hidden_taker(Display* dpy, int screen, int program, Window framed) {
  const Window frame = framed == 0 ? 0 : outermost_window(dpy, framed).value_or(framed);
  const int manager = frame == framed ? 0 : window_pid(dpy, frame);
  for (const ChildWindow& child : root_children(dpy, RootWindow(dpy, screen))) {
    if (child.attrs.c_class != InputOnly || !child.attrs.override_redirect) continue;
    if (!shown_and_pressable(dpy, screen, child)) continue;
    const int pid = window_pid(dpy, child.id);
    if (pid == 0 || pid == program || pid == manager || pid == core::process_id()) continue;
    return child.id;
  }
  return std::nullopt;
}

}  // namespace qv::desktop::x11
