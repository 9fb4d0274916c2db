#pragma once
// Window actions on an element: applied to the element's own X window, which
// only top-level windows have (native_window_handle != 0). On an element
// without a window they answer false, as the window calls of UI Automation
// answer for a control without a handle. Those that wait for the window
// manager run `check` while they wait (x11/windows.hpp).
#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

bool set_active(const Element& e, double wait_s, const core::InterruptCheck& check = {});
bool show(const Element& e, const core::InterruptCheck& check = {});
bool hide(const Element& e);
bool maximize(const Element& e, const core::InterruptCheck& check = {});
bool minimize(const Element& e, const core::InterruptCheck& check = {});
bool restore(const Element& e, const core::InterruptCheck& check = {});
bool is_maximized(const Element& e);
bool is_minimized(const Element& e);
bool is_topmost(const Element& e);
// Whether a window manager runs for the window's screen and lists it among
// its clients: else nobody but its program keeps it where it is.
bool is_managed(const Element& e);
bool set_topmost(const Element& e, bool topmost, double wait_s,
                 const core::InterruptCheck& check = {});
bool move(const Element& e, int x, int y, double wait_s, const core::InterruptCheck& check = {});
bool resize(const Element& e, int width, int height, double wait_s,
            const core::InterruptCheck& check = {});
bool close(const Element& e);

}  // namespace qv::desktop::elements
