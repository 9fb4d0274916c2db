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

// The entry in what `a` holds, `depth` levels down at the most: beside the
// scroll pane of the list, never inside it.
el::AccPtr entry_below(AtspiAccessible* a, int depth) {
  for (el::AccPtr& c : el::children(a)) {
    const int r = el::role(c->get());
    if (r == ATSPI_ROLE_ENTRY) return std::move(c);
    if (r == ATSPI_ROLE_SCROLL_PANE || el::is_view_of_items(r) || depth <= 1) continue;
    if (el::AccPtr found = entry_below(c->get(), depth - 1)) return found;
  }
  return nullptr;
}

// The first list in what `a` holds, `depth` levels down at the most.
el::AccPtr list_below(AtspiAccessible* a, int depth) {
  for (el::AccPtr& c : el::children(a)) {
    if (el::is_view_of_items(el::role(c->get()))) return std::move(c);
    if (depth <= 1) continue;
    if (el::AccPtr found = list_below(c->get(), depth - 1)) return found;
  }
  return nullptr;
}

// What the combo box shows on the popup layer: its popover, not the button
// that shows its choice, nor a list or menu of its own (GTK 3's, Qt's),
// whose items are no place for an entry.
el::AccPtr popover_of(AtspiAccessible* combo) {
  if (el::role(combo) != ATSPI_ROLE_COMBO_BOX) return nullptr;
  for (el::AccPtr& c : el::children(combo)) {
    const int r = el::role(c->get());
    if (r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON || r == ATSPI_ROLE_MENU ||
        el::is_view_of_items(r)) {
      continue;
    }
    if (el::on_popup_layer(c->get())) return std::move(c);
  }
  return nullptr;
}

}  // namespace

bool empty_list_search(const el::Element& e, const core::InterruptCheck& check) {
  if (e.kind() != el::Element::Kind::Accessible) return false;
  el::AccPtr list;
  int rows = 0;
  {
    el::AtspiLock lock;
    const el::AccPtr popover = popover_of(e.accessible()->get());
    if (popover == nullptr) return false;
    el::AccPtr found = entry_below(popover->get(), kSearchDepth);
    if (found == nullptr) return false;
    const el::Element entry = el::element_below(e, std::move(found));
    if (el::value(entry).empty()) return false;
    list = list_below(popover->get(), kSearchDepth);
    if (list != nullptr) rows = el::child_count(list->get());
    el::set_value(entry, "");
  }
  if (list == nullptr) return true;
  const core::Deadline deadline(kRowsWait);
  while (!deadline.expired()) {
    if (el::child_count(list->get()) != rows) break;
    core::interruptible_sleep(kLookSeconds, check);
  }
  return true;
}

}  // namespace qv::input
