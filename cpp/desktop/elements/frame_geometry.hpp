#pragma once
// Where the widgets of a top-level accessible lie on the screen. Most
// toolkits report screen coordinates; GTK 4 on X11 reports its widgets
// relative to its own window even when asked for screen coordinates, and its
// top-level frame at 0,0. That is told from the frame and its X window (a
// frame at 0,0 whose window lies elsewhere, or that is not the window's
// rectangle), never from the toolkit's name.
#include <optional>
#include <string>

#include "desktop/rect.hpp"
#include "desktop/x11/geometry.hpp"

namespace qv::desktop::elements {

struct Offset {
  int dx = 0;
  int dy = 0;
  bool operator==(const Offset&) const = default;
};

// What to add to the extents that a toolkit reports for the widgets of a
// frame: none when it reports screen coordinates. `frame` is what the
// toolkit reports for the frame itself, `window` the geometry of the frame's
// X window and `shadow` the margins it declares for its shadow. A
// window-relative toolkit counts from its content, which sits centred in the
// client area that the shadow leaves (a client-side-decorated window keeps a
// resize border around it).
std::optional<Offset> window_relative_offset(const Rect& frame, const x11::WindowGeometry& window,
                                             const x11::Margins& shadow);

// Whether the extents that `frame` reports already show the toolkit using
// screen coordinates: a frame away from 0,0 is placed by the toolkit itself.
bool shows_screen_coordinates(const Rect& frame);

// The applications (by their bus name, which the bus never gives twice)
// seen reporting screen coordinates; their widgets need no look at their
// window.
bool reports_screen_coordinates(const std::string& bus_name);
void remember_screen_coordinates(const std::string& bus_name);

}  // namespace qv::desktop::elements
