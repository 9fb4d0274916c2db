#include "desktop/elements/list_choice.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/change_calls.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/keyboard_focus.hpp"
#include "desktop/elements/patterns.hpp"

namespace qv::desktop::elements {

namespace {

[[noreturn]] void cannot_read(const Element& e, const std::string& why) {
  throw core::Unsupported("the choice of this list box cannot be read: " + why + ": " + element_words(e));
}

// The text of the row that the box's open list shows selected; none where
// no list shows.
std::optional<std::string> shown_choice(const Element& e) {
  const std::optional<Element> list = shown_list(e);
  if (!list) return std::nullopt;
  const std::vector<Element> chosen = selection(*list);
  return chosen.empty() ? std::string() : name(chosen.front());
}

// The widget of the box's program that holds the keyboard focus: the one it
// announced last where that is FOCUSED still (an announcement outlives a
// focus that left the program's windows), else the one the box's window
// marks; null where neither is.
AccPtr focus_of_program(AtspiAccessible* box) {
  AtspiLock lock;
  const Announced said = announced_focus_of(box);
  try {
    if (said.holder != nullptr && states(said.holder->get()).has(ATSPI_STATE_FOCUSED)) return said.holder;
  } catch (const core::ElementGone&) {
    // The widget it announced went away: its window's marks tell.
  }
  return focus_holder(self_and_ancestors(box).back()->get());
}

// The least wait for the focus to come back, for a command that allows a
// busy program less.
constexpr double kMinFocusWait = 2.0;

// LibreOffice gives the focus to the box's button as its list closes: the
// widget that held it before gets it back, as a person's next keys expect.
void give_focus_back(const AccPtr& holder) {
  if (holder == nullptr) return;
  AtspiAccessible* a = holder->get();
  {
    AtspiLock lock;
    if (states(a).has(ATSPI_STATE_FOCUSED)) return;
    GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
    if (comp == nullptr) return;
    const Change answer = change(a, "focus", [&](GError** err) { return atspi_component_grab_focus(comp.get(), err); });
    if (answer == Change::Refused) return;
  }
  const core::Deadline deadline(std::max(kMinFocusWait, reply_wait()));
  while (!deadline.expired()) {
    {
      AtspiLock lock;
      if (states(a).has(ATSPI_STATE_FOCUSED)) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Closes the list that the read opened, on every way out of it, and gives
// the focus back.
class OpenedList {
 public:
  OpenedList(const Element& box, AccPtr focus) : box_(box), focus_(std::move(focus)) { expand(box_); }
  OpenedList(const OpenedList&) = delete;
  OpenedList& operator=(const OpenedList&) = delete;
  ~OpenedList() {
    if (!closed_) {
      try {
        close();
      } catch (const core::Error&) {
        // The read's own error says what went wrong.
      }
    }
  }
  void close() {
    closed_ = true;
    collapse(box_);
    try {
      give_focus_back(focus_);
    } catch (const core::ElementGone&) {
      // The widget that held the focus went with the list: nothing to give it back to.
    }
  }

 private:
  const Element& box_;
  AccPtr focus_;
  bool closed_ = false;
};

}  // namespace

std::optional<std::string> choice_read_in_list(const Element& e) {
  const std::optional<Element> button = list_only_choice_button(e);
  if (!button) return std::nullopt;
  if (expand_collapse_state(e) == 1) {
    if (std::optional<std::string> choice = shown_choice(e)) return choice;
    cannot_read(e, "its open list shows in no window of its program");
  }
  {
    AtspiLock lock;
    const States st = states(button->accessible()->get());
    if (!st.has(ATSPI_STATE_SHOWING)) {
      cannot_read(e, "LibreOffice tells it only in the list the box opens, and the box does not show");
    }
    if (!st.has(ATSPI_STATE_ENABLED) && !st.has(ATSPI_STATE_SENSITIVE)) {
      cannot_read(e, "LibreOffice tells it only in the list the box opens, and the box is disabled");
    }
  }
  OpenedList opened(e, focus_of_program(e.accessible()->get()));
  const std::optional<std::string> choice = shown_choice(e);
  opened.close();
  if (!choice) cannot_read(e, "the list the box opens did not show in time");
  return choice;
}

}  // namespace qv::desktop::elements
