#include "input/landing/item_mark.hpp"

#include "desktop/elements/patterns.hpp"
#include "desktop/x11/window_words.hpp"

namespace qv::input {

void require_item_in_place(const desktop::elements::Element& e, const ItemMark& mark,
                           const desktop::Rect& aimed) {
  std::string now;
  desktop::Rect r;
  try {
    now = mark.by_value ? desktop::elements::value(e) : desktop::elements::name(e);
    r = desktop::elements::bounding_rectangle(e);
  } catch (const core::NotFound&) {
    // A row that went with its file.
    throw ItemMoved("the item \"" + mark.text + "\" has gone from its place before the press");
  }
  if (now != mark.text) {
    throw ItemMoved("the item \"" + mark.text + "\" left its place before the press, which holds \"" + now +
                    "\" now");
  }
  if (r != aimed) {
    throw ItemMoved("the item \"" + mark.text + "\" moved from " + desktop::x11::rect_words(aimed) +
                    " to " + desktop::x11::rect_words(r) + " before the press");
  }
}

}  // namespace qv::input
