#pragma once
// Where the widgets of a top-level accessible lie on the screen. Most
// toolkits report screen coordinates; GTK 4 on X11 reports its widgets
// relative to its own window even when asked for screen coordinates, and its
// top-level frame at 0,0. That is told from the frame and its X window (a
// frame at 0,0 whose window lies elsewhere, or that is not the window's
// rectangle), never from the toolkit's name. On a scaled desktop (GTK 3 with
// GDK_SCALE, Qt 5 with QT_SCALE_FACTOR or its screen's own factor) toolkits
// count in their logical pixels, the screen's divided by the scale: the
// scale is told from the frame's size and its X window's, among the simple
// fractions that scale settings give and the factors that a toolkit makes of
// the display's dots per inch (x11/display_dpi.hpp), which the caller reads.
//
// Menus and popovers are X windows of their own (popup_windows.hpp). GTK 4
// reports a popover where its parent widget lies and its widgets from there,
// so they are placed from the popover's own window, found among the
// program's popup windows by the popover's size.
//
// One rule places every widget: the surface that holds it (a top-level
// frame, a popover) is reported somewhere and shows somewhere else on the
// screen, and what lies inside keeps its distance from the surface's corner,
// times the scale.
#include <optional>
#include <string>
#include <vector>

#include "desktop/rect.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/popup_windows.hpp"

namespace qv::desktop::elements {

// How the extents that a toolkit reports inside one surface become screen
// pixels: the surface's corner, reported at `from`, shows at `to`, and a
// point inside lies at `to` + (the point - `from`) x `scale`.
struct Placement {
  int from_left = 0, from_top = 0;
  int to_left = 0, to_top = 0;
  double scale = 1;
  bool operator==(const Placement&) const = default;
};

// `r` placed: its corner moved as the rule says and its size times the
// scale, rounded to whole pixels; values beyond what a Rect holds are cut
// to its limits (a toolkit may report any number for an element it places
// nowhere).
Rect place(const Rect& r, const Placement& p);

// Where the extents that a toolkit reports for the widgets of a frame lie:
// none when they are the screen's pixels already. `frame` is what the
// toolkit reports for the frame itself, `window` the geometry of the frame's
// X window, `shadow` the margins it declares for its shadow (read only for
// a frame at 0,0 of a toolkit not known to report screen coordinates), and
// `screen` whether the toolkit is known to report screen coordinates,
// `display` the display's own scales (x11::dpi_scales).
// - A toolkit that reports screen coordinates at a scale: the frame is its
//   X window (outer or client rectangle) divided by the scale, its size on
//   both axes as near as the toolkit's rounding to whole pixels allows (see
//   frame_scale) and its corner too; its widgets are placed from the
//   client area's corner, which the toolkit counts them from: that corner
//   plus the scale times their distance from it in logical pixels, exact
//   where the window lies at an odd place. A window elsewhere is not the
//   frame's, whatever its size.
// - A window-relative toolkit (a frame at 0,0 that is not its window's
//   rectangle at any scale) counts from its content, which sits centred in
//   the client area that the shadow leaves (a client-side-decorated window
//   keeps a resize border around it).
std::optional<Placement> frame_placement(const Rect& frame, const x11::WindowGeometry& window,
                                         const x11::Margins& shadow, bool screen,
                                         const std::vector<double>& display);

// Where the extents that a toolkit reports in screen coordinates inside a
// top-level frame lie when `window` shows that frame: the frame is the
// window (outer or client rectangle) at a plausible scale, 1 included, its
// corner too. None when the window is not the frame's. For a frame that no
// window of the window manager shows (a menu a program pops up on its own),
// among the program's popup windows.
std::optional<Placement> window_placement(const Rect& frame, const x11::WindowGeometry& window,
                                          const std::vector<double>& display);

// Whether `frame` is neither of the window's rectangles at scale 1, so that
// the window manager's frame window as the server has it may be what the
// toolkit reports (x11::manager_frame_area): mutter's frame holds invisible
// borders to resize by, past the sides it declares, and GTK 3 reports that
// whole window as its frame.
bool may_report_manager_frame(const Rect& frame, const x11::WindowGeometry& window);

// Whether `frame` is the window manager's frame around its window (the
// outer rectangle, larger than the client area): only a toolkit that counts
// in screen coordinates knows that frame, one that counts from its own
// window reports the window's size. A frame at 0,0 tells the toolkit's
// coordinates by this alone: a window in the screen's corner (maximized,
// tiled) shows its widgets where either kind of toolkit reports them, but
// its menus in windows of their own are placed by that kind.
bool is_manager_frame(const Rect& frame, const x11::WindowGeometry& window);

// Whether frame_scale answers none whatever the display's scales: the sizes
// allow a scale of 1, or no scale at all.
bool fits_unscaled(const Rect& frame, const Rect& window);

// The scale of a toolkit that reports a frame of the size `frame` for an X
// window of the size `window`: a plausible one (a multiple of 1/8 or 1/20,
// or one of the display's own scales `display`, between 1/2 and 8) that both
// sides allow when the toolkit rounds each divided size to a whole pixel.
// None when the sizes allow a scale of 1 or no plausible one.
std::optional<double> frame_scale(const Rect& frame, const Rect& window,
                                  const std::vector<double>& display);

// Where a window-relative toolkit's extents inside a surface (a top-level
// frame, a popover) whose own extents are `surface`, shown in `window`, lie:
// its content sits centred in the client area less the declared shadow.
Placement surface_placement(const Rect& surface, const x11::WindowGeometry& window,
                            const x11::Margins& shadow);

// A popup window's content: its client area less the shadow it declares.
Rect popup_content(const x11::PopupWindow& window);

// The popup windows (indices into `windows`) whose content has the size of
// `surface`: where a window-relative toolkit shows a popover it reports so.
std::vector<size_t> popups_sized_as(const Rect& surface,
                                    const std::vector<x11::PopupWindow>& windows);

// The popup windows (indices into `windows`) whose content ends where
// `surface` does, both counted from `origin`, the corner reported for the
// widget that the popover belongs to: GTK 4 reports a popover that keeps
// room for its tail inside its own window (a drop-down's list) at that
// widget's corner moved by the popover's place in its window, and its
// widgets likewise (surface_corner_placement).
std::vector<size_t> popups_ending_as(const Rect& surface, const Rect& origin,
                                     const std::vector<x11::PopupWindow>& windows);
Placement surface_corner_placement(const x11::PopupWindow& window, const Rect& origin);

// Of `candidates` (indices into `windows`, at least one), the one whose
// content lies nearest to `expected`.
size_t nearest_popup(const std::vector<size_t>& candidates, const Rect& expected,
                     const std::vector<x11::PopupWindow>& windows);

// The first of `windows` (topmost first) whose content holds the screen
// rectangle `r` whole, less `slack` pixels on every side (what placing a
// scaled toolkit's extents may miss by); none when no popup shows it.
std::optional<size_t> popup_holding(const Rect& r, const std::vector<x11::PopupWindow>& windows,
                                    int slack = 0);

// Whether the extents that `frame` reports already show the toolkit using
// screen coordinates: a frame away from 0,0 is placed by the toolkit itself.
bool shows_screen_coordinates(const Rect& frame);

// The applications (by their bus name, which the bus never gives twice)
// seen reporting screen coordinates; their widgets need no look at their
// window.
bool reports_screen_coordinates(const std::string& bus_name);
void remember_screen_coordinates(const std::string& bus_name);

}  // namespace qv::desktop::elements
