#pragma once
// Whether real input aimed at an element reaches it: a press goes to the
// window that the server finds at the point, and that must be the element's
// own. A window above it there (an on-screen keyboard kept above the
// others, another program's dialog, its own program's open list) would take
// the press in its place, and so would the frame or whatever lies beyond
// the edge of a window that cuts the element off; a modal dialog of its
// program makes its toolkit drop the press (docs/input.md, "Points on the
// screen").
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"
#include "desktop/x11/modal_windows.hpp"
#include "desktop/x11/window_at_point.hpp"
#include "input/pointer/pointer_buttons.hpp"

namespace qv::input {

// The process of the element `e`, whose top-level X window is `w`; 0 where
// unknown.
int element_process(const desktop::elements::Element& e, desktop::WindowId w);

// How an error text about a point aimed at inside the element opens: the
// element and its rectangle `rect`, e.g. `ButtonControl "Apply" in the
// window "Form", whose rectangle is (10, 20, 80x30)`.
std::string aimed_subject(const desktop::elements::Element& e, const desktop::Rect& rect);

// Raises core::InvalidArgument, opened by aimed_subject(e, rect) and the
// point with `point_role` after it (", where the wheel would turn"), unless
// a press at (x, y) of the display's screen `screen` reaches the element's
// window: the window itself or a window inside it (for a top-level window
// element, the window manager's frame around it too), a popup window (menu,
// combo box's list) of the element's program that shows the element
// (elements/element_reach.hpp), or another window of that program where the
// point lies outside the element's window (a menu, or a panel, shown beyond
// it). A window of the program over the element's own (its dialog), and a
// popup of the program that does not show the element (its open list over a
// button) cover it as any other window does; a modal dialog of the program
// that blocks the element's window (x11/modal_windows.hpp) refuses the
// press too, wherever it lies. A tooltip and the X server's screen saver
// pass here: they go once the pointer comes, which await_landing waits for.
// An element whose window is not known passes on any window of its
// program; the desktop passes anywhere. A point beyond X's coordinates
// never passes: the server would take it for another.
void require_landing(const desktop::elements::Element& e, const desktop::Rect& rect, int screen,
                     int x, int y, std::string_view point_role = {});

// Raises core::InvalidArgument naming the element when it is an item of a
// menu or menu bar that does not show it (elements/element_reach.hpp:
// in_closed_menu) once the menu has had two seconds to open: a click on the
// item that opens it, just before, may show it a moment later. A press at
// the place where the item showed last would reach whatever lies there now.
void require_open_menu(const desktop::elements::Element& e, const core::InterruptCheck& check);

// The same once the pointer is at (x, y), just before a button or the wheel
// goes there: a tooltip or the screen saver over the point has up to two
// seconds to go, and whatever covers the point then raises as above ("is
// covered by the tooltip ... which stayed there after the pointer came"),
// with nothing pressed and the pointer left there. Checks for no modal
// dialog: require_landing did before the pointer moved. Answers what a press
// there is aimed at: the screen, and the windows seen to reach the element
// (pointer_buttons.hpp), which the press checks within its own write.
PressAim await_landing(const desktop::elements::Element& e, const desktop::Rect& rect, int screen,
                   int x, int y, std::string_view point_role, const core::InterruptCheck& check);

// The same for real input at a point of the pointer's screen aimed at the
// top-level X window `window` (a browser's, whose page reports its elements'
// screen points), before the caller moves the pointer there: raises
// core::InvalidArgument naming the window unless a press there reaches it
// as above (no popup of its program shows a page), and for a point off the
// pointer's screen. Where a tooltip or the screen saver covers the point,
// the pointer goes there first and the cover has its time to go.
void require_window_landing(desktop::WindowId window, int x, int y,
                            const core::InterruptCheck& check);

// The same for a press aimed at the element `e`, before the pointer moves
// there (a move over a menu bar whose menu is open switches menus): it
// passes where the element's program holds the grab, and answers that
// program's popup on top where it holds the grab for one
// (pointer_grabbed.hpp: require_free_pointer_of).
std::optional<desktop::x11::TopWindow> require_free_pointer_for(const desktop::elements::Element& e,
                                                                const core::InterruptCheck& check);

// Whether the presses aimed at elements on this thread go to a picture found
// on the screen inside the element (an image command's match): what shows
// there is what the press is for, so a popup window of the element's
// program over the point (its open menu, where the picture of an item was
// found) takes it as the element would. Sets it and answers what it was.
bool set_thread_picture_presses(bool on);

// Whether a popup window of the program of the top-level X window `window`
// (a browser's list of the earlier entries of the field typed into last, a
// select's open list) lies over the point (x, y) of the pointer's screen,
// where a press would reach it in the window's place; with `seconds`,
// whether one still does once it has had that long to go (read every
// 20 ms). False for a point beyond X's coordinates, and for a window whose
// program is not known.
bool own_popup_over(desktop::WindowId window, int x, int y, double seconds,
                    const core::InterruptCheck& check);

}  // namespace qv::input
