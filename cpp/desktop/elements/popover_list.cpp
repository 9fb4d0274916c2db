#include "desktop/elements/popover_list.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_session.hpp"

namespace qv::desktop::elements {

namespace {

// How deep below the row the popover lies (libadwaita 1.2: three boxes
// down, beside the row's arrow), and its list below the popover (its
// content and a scrolled view), with a level to spare each.
constexpr int kPopoverDepth = 5;
constexpr int kListDepth = 4;

// The least wait for the popover to show, for a command that allows a busy
// program less.
constexpr double kMinPopoverWait = 2.0;

bool is_list(int role) { return role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX; }

// The boxes that lay the row's widgets out, the popover among them.
bool is_box(int role) { return role == ATSPI_ROLE_PANEL || role == ATSPI_ROLE_FILLER; }

AccPtr list_in(AtspiAccessible* a, int depth) {
  for (AccPtr& c : children(a)) {
    if (is_list(role(c->get()))) return std::move(c);
    if (depth > 1) {
      if (AccPtr found = list_in(c->get(), depth - 1)) return found;
    }
  }
  return nullptr;
}

// What the walk below the row found: whether it shows its choice in a list
// of its own, and the list of the popover where one shows.
struct RowLists {
  bool in_place = false;
  AccPtr popped;
};

// Only the boxes are walked: neither the list in place nor the label
// beside it holds the popover. A list that is a child of the combo box
// itself is its own list of choices (Qt's), not one in place.
void walk(AtspiAccessible* a, int depth, RowLists& found) {
  for (const AccPtr& c : children(a)) {
    const int r = role(c->get());
    if (is_list(r)) {
      found.in_place = found.in_place || depth > 0;
      continue;
    }
    if (!is_box(r)) continue;
    if (on_popup_layer(c->get())) {
      found.popped = list_in(c->get(), kListDepth);
      if (found.popped != nullptr) return;
      continue;
    }
    if (depth + 1 < kPopoverDepth) {
      walk(c->get(), depth + 1, found);
      if (found.popped != nullptr) return;
    }
  }
}

}  // namespace

std::optional<Element> popover_list(const Element& e, const core::InterruptCheck& check) {
  if (e.kind() != Element::Kind::Accessible) return std::nullopt;
  AtspiAccessible* row = e.accessible()->get();
  if (role(row) != ATSPI_ROLE_COMBO_BOX) return std::nullopt;
  const core::Deadline deadline(std::max(kMinPopoverWait, reply_wait()));
  for (;;) {
    RowLists found;
    try {
      AtspiLock lock;
      walk(row, 0, found);
    } catch (const core::ElementGone&) {
      // A popover that went while it was read is looked for again, below a
      // row that is still there.
      ensure_alive(row);
      found.in_place = true;
    }
    if (found.popped != nullptr) return Element::from_accessible(std::move(found.popped));
    if (!found.in_place || deadline.expired()) return std::nullopt;
    check();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace qv::desktop::elements
