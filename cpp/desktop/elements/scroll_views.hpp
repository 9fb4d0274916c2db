#pragma once
// What an element that lies scrolled out of its view tells of that view: its
// toolkit's own scroll to it, the view that scrolls it, and for an element
// that its toolkit places nowhere while it is out of view (GTK 3 does so for
// the rows and cells it does not show), on which side of what the view shows
// it lies: above or below, left or right.
//
// Of the toolkits on the desktop, GTK 3, GTK 4 and Qt 5 answer no scroll
// request (GTK 3 refuses it, the others fail the call), and only GTK 3
// exports its scroll bars' values; turning the wheel over the view is what
// scrolls them all. That is done only for the items of a list, table, tree or
// menu, whose views take the wheel themselves: over a form it could land on a field
// that takes the wheel as a change of its value. GTK 3's icon view is none of
// them: it reports its items' places without its scroll, so none would be
// right after one.
#include <cstddef>
#include <optional>
#include <vector>

#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"

namespace qv::desktop::elements {

// Asks the toolkit to scroll the element into view (AT-SPI ScrollTo,
// anywhere in its view); true when it says it did. core::ElementGone when
// the element has gone.
bool scroll_to(const Element& e);

// The ancestors of an element, below its top-level window, through which
// it shows, innermost first: the list, table, tree or menu that holds it as
// an item (the nearest one: an outer one may show a nested list beside
// itself, as a menu shows its submenus), and every scroll pane and viewport.
// A menu that opens from a menu bar or another menu is an item of it, its
// rectangle that item's: the popup window that shows its items is its area.
// The walk stops at what shows in a window of its own (a menu, a tooltip, a
// combo box's list): nothing above it clips it, and at a view whose program
// names no parent for it. Qt's lists, tables and trees scroll themselves,
// and a toolkit places an item scrolled out of one where it would lie,
// outside the view.
struct View {
  Element element;
  Rect area;  // where it lies; empty for a view that its toolkit places nowhere
};
struct Views {
  std::vector<View> views;
  // Which of them holds the element as an item, and its child that is the
  // element or holds it; none for an element that is no such item.
  std::optional<size_t> items;
  std::optional<Element> item;
  // It shows in a window of its own beside its program's window (an open
  // menu, a tooltip, a combo box's list), which its views bound.
  bool apart = false;
};
Views views_of(const Element& e);

// The part of `screen` where a widget lying at `rect` can show: the client
// area of its top-level's X window, whose edges cut off what lies beyond
// them (a Qt Quick window too small for its content), or of the popup
// window that shows it (a GTK 4 popover beyond its program's window). The
// whole screen for what shows apart (its views bound it), for a window or a
// top-level element, whose rectangle holds its frame, and where no X window
// is known.
Rect window_bounds(const Element& e, const Views& v, const Rect& rect, const Rect& screen);

// Where the views let the element show within `bounds` (its screen, or
// window_bounds): the common part of their areas and of `bounds`. A view
// placed nowhere clips nothing: it tells nothing of where it shows.
Rect shown_through(const Views& v, const Rect& bounds);
// The innermost view whose area leaves the point out; none when every one
// holds it.
std::optional<View> view_leaving_out(const Views& v, int x, int y);

struct ScrollingView {
  Element view;   // what scrolls the element: the wheel turns over it
  Rect area;      // the part of it that shows: within the views above it and the bounds
  Element items;  // the list, table, tree or menu that holds the element
  Element item;   // the child of `items` that is the element or holds it
};

// The nearest view that scrolls the element as an item of a list, table,
// tree or menu: a scroll pane or viewport, or the list, table, tree or menu
// itself. None for an element that is no such item, and where no part of
// the view shows within `bounds` (as for shown_through).
std::optional<ScrollingView> scrolling_view(const Views& v, const Rect& bounds);

// Where the element's item lies in the table that holds it, as the table
// says: none for a view of one column, or one that is no table.
struct CellPlace {
  int row = 0;
  int column = 0;
};
std::optional<CellPlace> place_in_table(const ScrollingView& v);

// For an element placed nowhere: the item that the view shows at its middle
// (or near it, where no item lies there), and where the element's item lies
// from it. Of an item at `place` in a table (place_in_table), in another row
// (below it, or above) and in another column (right of it, or left);
// otherwise in the items' order (below it when it comes after). None when
// the view shows no item of that list there, or shows the element's own item
// (an element inside it that is placed nowhere for another reason).
struct ShownItem {
  Element item;
  int below = 0;  // 1 below, -1 above, 0 in its row
  int right = 0;  // 1 right of it, -1 left of it, 0 in its column or a view of one
};
std::optional<ShownItem> item_shown_in(const ScrollingView& v,
                                       const std::optional<CellPlace>& place);

}  // namespace qv::desktop::elements
