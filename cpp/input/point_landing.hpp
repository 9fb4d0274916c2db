#pragma once
// Whether real input aimed at an element reaches it: a press goes to the
// window that the server finds at the point, and that must be the element's
// own. A window above it there (an on-screen keyboard kept above the
// others, another program's dialog) would take the press in its place, and
// so would the frame or whatever lies beyond the edge of a window that cuts
// the element off (docs/input.md, "Points on the screen").
#include <string>
#include <string_view>

#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"

namespace qv::input {

// A rectangle as error texts write it: "(10, 20, 80x30)".
std::string rect_words(const desktop::Rect& r);

// How an error text about a point aimed at inside the element opens: the
// element and its rectangle `rect`, e.g. `ButtonControl "Apply" in the
// window "Form", whose rectangle is (10, 20, 80x30)`.
std::string aimed_subject(const desktop::elements::Element& e, const desktop::Rect& rect);

// Raises core::InvalidArgument, opened by aimed_subject(e, rect) and the
// point with `point_role` after it (", where the wheel would turn"), unless
// a press at (x, y) of the display's screen `screen` reaches the element's
// window: the window itself or a window inside it (for a top-level window
// element, the window manager's frame around it too), a popup window (menu,
// list, tooltip) of the element's program, or another window of that
// program where the point lies outside the element's window (a menu, or a
// panel, shown beyond it). A window of the program over the element's own
// (its dialog) covers it as any other does. An element whose window is not
// known passes on any window of its program; the desktop passes anywhere.
void require_landing(const desktop::elements::Element& e, const desktop::Rect& rect, int screen,
                     int x, int y, std::string_view point_role = {});

// The same for real input at a point of the pointer's screen aimed at the
// top-level X window `window` (a browser's, whose page reports its elements'
// screen points): raises core::InvalidArgument naming the window unless a
// press there reaches it as above.
void require_window_landing(desktop::WindowId window, int x, int y);

}  // namespace qv::input
