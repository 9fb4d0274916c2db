#pragma once
// What an element that lies scrolled out of its view tells of that view: its
// toolkit's own scroll to it, the view that scrolls it, and for an element
// that its toolkit places nowhere while it is out of view (GTK 3 does so for
// the rows and cells it does not show), on which side of what the view shows
// it lies.
//
// Of the toolkits on the desktop, GTK 3, GTK 4 and Qt 5 answer no scroll
// request (GTK 3 refuses it, the others fail the call), and only GTK 3
// exports its scroll bars' values; turning the wheel over the view is what
// scrolls them all. That is done only for the items of a list, table or tree,
// whose views take the wheel themselves: over a form it could land on a field
// that takes the wheel as a change of its value. GTK 3's icon view is none of
// them: it reports its items' places without its scroll, so none would be
// right after one.
#include <optional>

#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"

namespace qv::desktop::elements {

// Asks the toolkit to scroll the element into view (AT-SPI ScrollTo,
// anywhere in its view); true when it says it did. core::ElementGone when
// the element has gone.
bool scroll_to(const Element& e);

struct ScrollingView {
  Element view;   // what scrolls the element: the wheel turns over it
  Rect area;      // where the view shows, wholly on the element's screen
  Element items;  // the list, table or tree that holds the element
  Element item;   // the child of `items` that is the element or holds it
};

// The nearest view, below the element's top-level window, that scrolls the
// element as an item of a list, table or tree and shows wholly on `screen`:
// a scroll pane or viewport, or the list, table or tree itself (Qt's views
// scroll themselves). None for an element that is no such item, for one
// whose view lies partly off the screen, and for a top-level window.
std::optional<ScrollingView> scrolling_view(const Element& e, const Rect& screen);

// For an element placed nowhere: the item that the view shows at its middle
// (or near it, where no item lies there),
// and whether the element's item comes after it in the list (below it).
// None when the view shows no item of that list there, or shows the
// element's own item (an element inside it that is placed nowhere for
// another reason).
struct ShownItem {
  Element item;
  bool element_after = false;
};
std::optional<ShownItem> item_shown_in(const ScrollingView& v);

}  // namespace qv::desktop::elements
