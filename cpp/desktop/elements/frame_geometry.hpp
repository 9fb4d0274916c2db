#pragma once
// Where the widgets of a top-level accessible lie on the screen. Most
// toolkits report screen coordinates; GTK 4 on X11 reports its widgets
// relative to its own window even when asked for screen coordinates, and its
// top-level frame at 0,0. That is told from the frame and its X window (a
// frame at 0,0 whose window lies elsewhere, or that is not the window's
// rectangle), never from the toolkit's name.
//
// Menus and popovers are X windows of their own (popup_windows.hpp). GTK 4
// reports a popover where its parent widget lies and its widgets from there,
// so they are placed from the popover's own window, found among the
// program's popup windows by the popover's size.
#include <optional>
#include <string>
#include <vector>

#include "desktop/rect.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/popup_windows.hpp"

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

// What to add to the extents that a window-relative toolkit reports for the
// widgets of a surface (a top-level frame, a popover) whose own extents are
// `surface`, shown in `window`: its content sits centred in the client area
// less the declared shadow.
Offset surface_offset(const Rect& surface, const x11::WindowGeometry& window,
                      const x11::Margins& shadow);

// A popup window's content: its client area less the shadow it declares.
Rect popup_content(const x11::PopupWindow& window);

// The popup windows (indices into `windows`) whose content has the size of
// `surface`: where a window-relative toolkit shows a popover it reports so.
std::vector<size_t> popups_sized_as(const Rect& surface,
                                    const std::vector<x11::PopupWindow>& windows);

// Of `candidates` (indices into `windows`, at least one), the one whose
// content lies nearest to `expected`.
size_t nearest_popup(const std::vector<size_t>& candidates, const Rect& expected,
                     const std::vector<x11::PopupWindow>& windows);

// The first of `windows` (topmost first) whose content holds the screen
// rectangle `r` whole; none when no popup shows it.
std::optional<size_t> popup_holding(const Rect& r, const std::vector<x11::PopupWindow>& windows);

// Whether the extents that `frame` reports already show the toolkit using
// screen coordinates: a frame away from 0,0 is placed by the toolkit itself.
bool shows_screen_coordinates(const Rect& frame);

// The applications (by their bus name, which the bus never gives twice)
// seen reporting screen coordinates; their widgets need no look at their
// window.
bool reports_screen_coordinates(const std::string& bus_name);
void remember_screen_coordinates(const std::string& bus_name);

}  // namespace qv::desktop::elements
