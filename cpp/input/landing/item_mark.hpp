#pragma once
// What an item of a list was chosen by, read again right before the press
// that selects it. A program may tie an item's element to its place in the
// list rather than to what it shows there (Dolphin's view of files): where a
// row comes or goes meanwhile, the place that was read holds another item,
// and a press there would select that one.
#include <string>

#include "core/errors.hpp"
#include "desktop/elements/element.hpp"

namespace qv::input {

struct ItemMark {
  // The item's value rather than its name.
  bool by_value = false;
  std::string text;
};

// The item that was chosen no longer lies where it was aimed at: its own kind
// (LookupError in Python), so that the caller can look for it again.
class ItemMoved : public core::NotFound {
 public:
  using core::NotFound::NotFound;
};

// Raises ItemMoved where the element no longer reads `mark`, or has gone.
// One read: its rectangle, which costs several times a name, is the aim's.
void require_item_in_place(const desktop::elements::Element& e, const ItemMark& mark);

}  // namespace qv::input
