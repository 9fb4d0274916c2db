#pragma once
// Window shapes for overlays that must not hide or block what lies beneath
// them: X11 has no see-through colour, so an overlay shows only its ink (a
// SHAPE bounding region) and takes no clicks (an empty input region).
//
// Each call takes any window of an override-redirect overlay and acts on its
// outermost window (for a Tk toplevel, the wrapper Tk puts around it once it
// has been mapped): the server never looks for a click's target, or draws,
// inside a window that the shape leaves out. A window that has gone is left
// alone. Meant for windows without a window manager's frame: a frame would
// take the shape instead of the window.
#include "desktop/rect.hpp"
#include "desktop/x11/ink_region.hpp"

namespace qv::desktop::x11 {

// An empty input region, so that the window never takes a click. Raises
// core::Unsupported when the server has no input shapes.
void make_click_through(WindowId id);

// Has the server draw the window into a buffer of its own (Composite), so
// that its pixels can be read wherever it lies, off the screen included. The
// redirection is automatic: the server still puts the window on the screen
// itself (a window placed off the screen shows nowhere), and a compositing
// manager, which takes every window's drawing into its own hands (manual
// redirection, one client only), can start, restart or be turned on at any
// time while it lasts. False when the server cannot (no Composite).
bool draw_offscreen(WindowId id);

// An empty bounding region: the window stays mapped and shows nothing.
void show_nothing(WindowId id);

// Shows of `target` exactly the pixels where `drawn` is not `background`:
// `drawn` is a window of the same size and content that draw_offscreen()
// took off the screen. Returns the number of rectangles of the region;
// raises core::ElementGone when `drawn` has gone.
int show_ink(WindowId target, WindowId drawn, Rgb background);

}  // namespace qv::desktop::x11
