/*
 * Reads an item's name or value again and turns a mismatch with its mark, or a NotFound from that
 * read, into ItemMoved.
 */
#include "input/landing/item_mark.hpp"

#include "desktop/elements/patterns.hpp"

namespace qv::input {

void require_item_in_place(const desktop::elements::Element& e, const ItemMark& mark) {
  std::string now;
  try {
    now = mark.by_value ? desktop::elements::value(e) : desktop::elements::name(e);
  } catch (const core::NotFound&) {
    // A row that went with its file.
    throw ItemMoved("the item \"" + mark.text + "\" has gone from its place before the press");
  }
  // Compared byte for byte: a mark of "a.txt" refuses a row that reads "A.txt".
  if (now != mark.text) {
    throw ItemMoved("the item \"" + mark.text + "\" left its place before the press, which holds \"" + now +
                    "\" now");
  }
}

}  // namespace qv::input
