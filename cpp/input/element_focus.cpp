#include "input/element_focus.hpp"

#include <atspi/atspi.h>

#include <chrono>
#include <thread>
#include <vector>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/change_calls.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/keyboard_focus.hpp"
#include "desktop/elements/windows.hpp"
#include "input/text_insertion.hpp"

namespace qv::input {

namespace {

namespace el = desktop::elements;
using el::AccPtr;

// How long window activation may take before typing goes on regardless.
constexpr double kActivateWait = 1.0;
// How long a focus request may take to land. Toolkits that run the element
// in another process (a browser's page) grant it later than they answer.
constexpr auto kFocusWait = std::chrono::seconds(1);
constexpr auto kRefusedFocusWait = std::chrono::milliseconds(250);
constexpr auto kFocusPoll = std::chrono::milliseconds(10);

// Hidden: not SHOWING while a widget above it, below its window, is. GTK
// keeps SHOWING for what is mapped, so a widget on a notebook page that is
// not shown is hidden; GTK 4 sets SHOWING on windows only, so none of its
// widgets is.
bool hidden(const std::vector<AccPtr>& chain, const el::States& st) {
  if (st.has(ATSPI_STATE_SHOWING)) return false;
  for (size_t i = 1; i + 1 < chain.size(); ++i) {
    if (el::states(chain[i]->get()).has(ATSPI_STATE_SHOWING)) return true;
  }
  return false;
}

// `chain`: self_and_ancestors of the element.
bool holds_focus(const std::vector<AccPtr>& chain) {
  AtspiAccessible* a = chain.front()->get();
  el::AtspiLock lock;
  const el::States st = el::states(a);
  if (hidden(chain, st)) return false;
  if (!st.has(ATSPI_STATE_FOCUSED) && el::focused_below(a).empty()) return false;
  return !el::focus_elsewhere(chain);
}

// Keys sent before the focus lands go to where it was, so the element is
// given until `wait` to take it.
bool wait_for_focus(const std::vector<AccPtr>& chain, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!holds_focus(chain)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kFocusPoll);
  }
  return true;
}

// Asks the toolkit to give `a` the keyboard focus; false when it refused
// (GTK 4 answers every such request with an error). A request still
// unanswered is granted as far as anyone can tell: whether the focus lands
// is watched anyway.
bool request_focus(AtspiAccessible* a) {
  el::AtspiLock lock;
  el::GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  if (comp == nullptr) {
    el::ensure_alive(a);
    throw core::Unsupported("the element cannot take the keyboard focus");
  }
  return el::change(a, "focus", [&](GError** err) {
           return atspi_component_grab_focus(comp.get(), err);
         }) != el::Change::Refused;
}

// The widget of the window of `a` that holds the focus now, where the
// toolkit answers that in one call (Collection: GTK 3, browsers); none
// elsewhere, or when it is `a` or lies inside it.
AccPtr focus_holder_near(const std::vector<AccPtr>& chain) {
  if (!el::collection_matches(chain.back()->get(), {}, ATSPI_STATE_FOCUSED, true)) return nullptr;
  AccPtr holder = el::focus_holder(chain.back()->get());
  if (holder == nullptr) return nullptr;
  for (const AccPtr& up : el::self_and_ancestors(holder->get())) {
    if (up->get() == chain.front()->get()) return nullptr;
  }
  return holder;
}

}  // namespace

FocusRefused::FocusRefused(const desktop::elements::Element& e)
    : core::Unsupported("the element refused the keyboard focus: " + el::element_words(e)) {}

void take_focus(const desktop::elements::Element& e) {
  if (e.kind() != el::Element::Kind::Accessible) {
    throw core::Unsupported("the element cannot take the keyboard focus");
  }
  AtspiAccessible* a = e.accessible()->get();
  std::vector<AccPtr> chain;
  AccPtr before;
  {
    el::AtspiLock lock;
    chain = el::self_and_ancestors(a);
    // An element that has the focus keeps it as it is, caret and selection.
    if (holds_focus(chain)) return;
    before = focus_holder_near(chain);
  }
  if (request_focus(a)) {
    // GTK selects the whole text of an entry that takes the focus, which the
    // first key typed would replace: the text stays, the caret after it.
    if (wait_for_focus(chain, kFocusWait)) {
      caret_after_text(e, true);
      return;
    }
    // Granted and never landed: the toolkit may have moved its focus where
    // no key arrives. The widget that had it takes it back.
    if (before != nullptr) {
      try {
        request_focus(before->get());
      } catch (const core::Error&) {
      }
    }
    throw FocusRefused(e);
  }
  // A refusal still lets the focus land when the window it was in has just
  // come to the front.
  if (!wait_for_focus(chain, kRefusedFocusWait)) throw FocusRefused(e);
}

void focus_element(const desktop::elements::Element& e) {
  if (e.kind() == el::Element::Kind::Root) {
    throw core::Unsupported("the desktop cannot take the keyboard focus");
  }
  if (auto top = el::top_level(e)) {
    const desktop::WindowId id = el::native_window_handle(*top);
    if (id != 0 && el::foreground_window() != id) el::set_active(*top, kActivateWait);
  }
  if (e.kind() != el::Element::Kind::Accessible || el::is_top_level(e)) return;
  take_focus(e);
}

}  // namespace qv::input
