#pragma once
// An element that lies scrolled out of its view, brought into it before the
// pointer goes there: the pointer never goes to other pixels in its place
// (docs/input.md, "Points on the screen").
#include <optional>
#include <utility>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/elements/element_screen.hpp"
#include "desktop/elements/scroll_views.hpp"
#include "desktop/rect.hpp"

namespace qv::input {

// The point that real input aims at inside an element (see inner_point).
struct Aim {
  std::optional<int> x, y;
  double ratio_x = 0.5, ratio_y = 0.5;
};

// Where an element lies, and what its window and views (scroll_views.hpp)
// let it show through.
struct InView {
  desktop::Rect rect;
  desktop::elements::Views views;
  desktop::Rect bounds;   // window_bounds(...) of its screen
  desktop::Rect through;  // shown_through(views, bounds)
  // It is a row of a list that keeps the places of rows it no longer lays
  // out (row_places.hpp), and the list does not show it at `rect`: a press
  // there would reach whatever row the list shows there now.
  bool elsewhere = false;
};

// The point that `aim` picks inside the element (inner_point). Where that
// point does not show but part of the element does (a button that its
// window's edge cuts off, a row that its list shows in part), each axis
// that `aim` gives as a ratio takes that ratio of the part that shows: the
// middle of an element is the middle of what shows of it. An axis given in
// pixels keeps its pixel, shown or not.
std::pair<int, int> aimed_point(const InView& v, const Aim& aim);

// Where the element lies on its screen `screen` (screen_of), once it is in
// view: when the point that `aim` picks in its whole rectangle lies outside
// what its window and views show of that screen, or the toolkit places the
// element nowhere, the element is first brought into view where its toolkit
// can: by the toolkit's own scroll, else, for an item of a list, table, tree
// or menu, by turning the wheel over the view that scrolls it until the
// point lies in the middle of the view (or the view scrolls no further):
// sideways (buttons 6 and 7) for a point left or right of the view, up and
// down for one above or below it. The wheel is turned only while no modifier
// key or button is held (Ctrl with it zooms, Shift scrolls sideways), and
// only where the element's window takes it: a view covered by another window
// raises core::InvalidArgument (point_landing.hpp) before the pointer moves.
//
// An element whose point shows is left as it is, and so is the view where
// the point cannot be brought into it: the turns are taken back. The caller
// checks the point against what it gets. A row of a list that keeps the
// places of rows it no longer lays out (GTK 4's) counts as shown only where
// the reads of its list's rows say that the list shows it at its place
// (row_places.hpp); the wheel brings it in by its place in the list's order
// against the rows laid out, a notch either way first to see which they are. An element that real input cannot
// reach at all raises first (desktop/elements/element_reach.hpp).
InView bring_into_view(const desktop::elements::Element& e, const Aim& aim,
                       const desktop::elements::ElementScreen& screen,
                       const core::InterruptCheck& check);

}  // namespace qv::input
