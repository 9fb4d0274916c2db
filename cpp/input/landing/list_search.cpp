#include "input/landing/list_search.hpp"

#include <atspi/atspi.h>

#include <utility>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/patterns.hpp"

namespace qv::input {

namespace {

namespace el = desktop::elements;

// The entry lies four levels below the popover that the drop-down adds to
// its children while its list shows, beside the scroll pane of the list.
constexpr int kSearchDepth = 5;
// GTK filters the rows again as soon as the text is empty, and shows them
// at its next frame; a program that takes longer is looked at for so long.
constexpr double kRowsWait = 1.0;
constexpr double kLookSeconds = 0.02;

struct ListSearch {
  el::AccPtr entry;
  el::AccPtr list;
};

void walk(AtspiAccessible* a, int depth, ListSearch& found) {
  for (el::AccPtr& c : el::children(a)) {
    if (found.entry != nullptr && found.list != nullptr) return;
    const int r = el::role(c->get());
    if (el::is_view_of_items(r)) {
      if (found.list == nullptr) found.list = std::move(c);
    } else if (r == ATSPI_ROLE_ENTRY) {
      if (found.entry == nullptr) found.entry = std::move(c);
    } else if (depth > 1) {
      walk(c->get(), depth - 1, found);
    }
  }
}

// The entry and the list in what the combo box shows on the popup layer: its
// popover, not the button that shows its choice, nor a list or menu of its
// own (GTK 3's, Qt's), whose items are no place for an entry.
ListSearch list_search(AtspiAccessible* combo) {
  ListSearch found;
  if (el::role(combo) != ATSPI_ROLE_COMBO_BOX) return found;
  for (const el::AccPtr& c : el::children(combo)) {
    const int r = el::role(c->get());
    if (r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON || r == ATSPI_ROLE_MENU ||
        el::is_view_of_items(r)) {
      continue;
    }
    if (el::on_popup_layer(c->get())) walk(c->get(), kSearchDepth, found);
  }
  return found;
}

}  // namespace

bool empty_list_search(const el::Element& e, const core::InterruptCheck& check) {
  if (e.kind() != el::Element::Kind::Accessible) return false;
  ListSearch found;
  int rows = 0;
  {
    el::AtspiLock lock;
    found = list_search(e.accessible()->get());
    if (found.entry == nullptr || found.list == nullptr) return false;
    const el::Element entry = el::element_below(e, found.entry);
    if (el::value(entry).empty()) return false;
    rows = el::child_count(found.list->get());
    el::set_value(entry, "");
  }
  const core::Deadline deadline(kRowsWait);
  while (!deadline.expired()) {
    if (el::child_count(found.list->get()) != rows) break;
    core::interruptible_sleep(kLookSeconds, check);
  }
  return true;
}

}  // namespace qv::input
