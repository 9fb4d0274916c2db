#include "input/element_focus.hpp"

#include <atspi/atspi.h>

#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/change_calls.hpp"
#include "desktop/elements/element_words.hpp"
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
// Objects a search for the focus may read in a toolkit without the
// Collection interface (Qt, GTK 4), where it goes one object at a time: a Qt
// view has every cell of its model as a child.
constexpr int kWalkBudget = 400;
// Windows seldom sit deeper than this; a longer chain of parents is a loop.
constexpr int kMaxDepth = 64;

// Items whose FOCUSED state Qt sets for the current item of their container,
// whether or not the container has the keyboard focus.
bool is_item_role(int r) {
  return r == ATSPI_ROLE_TABLE_CELL || r == ATSPI_ROLE_LIST_ITEM || r == ATSPI_ROLE_TREE_ITEM ||
         r == ATSPI_ROLE_PAGE_TAB || r == ATSPI_ROLE_TABLE_ROW || r == ATSPI_ROLE_MENU_ITEM ||
         r == ATSPI_ROLE_CHECK_MENU_ITEM || r == ATSPI_ROLE_RADIO_MENU_ITEM;
}

// Containers of such items, with as many children as their model has rows.
bool holds_items(int r) {
  return r == ATSPI_ROLE_LIST || r == ATSPI_ROLE_LIST_BOX || r == ATSPI_ROLE_TREE ||
         r == ATSPI_ROLE_TREE_TABLE || r == ATSPI_ROLE_TABLE || r == ATSPI_ROLE_PAGE_TAB_LIST ||
         r == ATSPI_ROLE_MENU || r == ATSPI_ROLE_MENU_BAR || r == ATSPI_ROLE_POPUP_MENU;
}

enum class Step { Stop, Skip, Descend };

// Visits the descendants of `root` breadth first, reading at most
// kWalkBudget of them; `visit(node, states)` stops the walk, skips what lies
// below the node, or goes on below it. Objects that vanish meanwhile are
// passed over.
template <class Visit>
void walk_below(AtspiAccessible* root, Visit&& visit) {
  std::deque<AccPtr> parents;
  int budget = kWalkBudget;
  auto below = [&](AtspiAccessible* node) -> bool {
    const int n = el::child_count(node);
    for (int i = 0; i < n; ++i) {
      if (--budget < 0) return false;
      AccPtr c = el::child_at(node, i);
      if (c == nullptr) continue;
      const Step step = visit(c->get(), el::states(c->get()));
      if (step == Step::Stop) return false;
      if (step == Step::Descend) parents.push_back(std::move(c));
    }
    return true;
  };
  try {
    if (!below(root)) return;
  } catch (const core::ElementGone&) {
    return;
  }
  while (!parents.empty()) {
    AccPtr node = std::move(parents.front());
    parents.pop_front();
    try {
      if (!below(node->get())) return;
    } catch (const core::ElementGone&) {
    }
  }
}

// The FOCUSED objects below `a`, in tree order; the first only, when the
// toolkit has no Collection and they are sought one object at a time.
std::vector<AccPtr> focused_below(AtspiAccessible* a) {
  if (auto found = el::collection_matches(a, {}, ATSPI_STATE_FOCUSED)) return *found;
  std::vector<AccPtr> out;
  walk_below(a, [&](AtspiAccessible* node, const el::States& st) {
    if (!st.has(ATSPI_STATE_FOCUSED)) return Step::Descend;
    out.push_back(el::adopt_accessible(static_cast<AtspiAccessible*>(g_object_ref(node))));
    return Step::Stop;
  });
  return out;
}

// `a` and its parents up to its window (the last), nearest first.
std::vector<AccPtr> self_and_ancestors(AtspiAccessible* a) {
  std::vector<AccPtr> chain{el::adopt_accessible(static_cast<AtspiAccessible*>(g_object_ref(a)))};
  for (int i = 0; i < kMaxDepth; ++i) {
    AccPtr up = el::parent(chain.back()->get());
    if (up == nullptr || el::is_container_of_windows(el::role(up->get()))) break;
    chain.push_back(std::move(up));
  }
  return chain;
}

bool in(const std::vector<AccPtr>& chain, AtspiAccessible* node) {
  for (const AccPtr& c : chain) {
    if (c->get() == node) return true;
  }
  return false;
}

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

// Whether a widget of the window outside `chain`'s first element (and not
// one of its parents, which hold the focus for it: a Qt widget whose focus
// proxy it is) holds the keyboard focus. Items do not count: Qt marks the
// current item of every view.
bool focus_elsewhere(const std::vector<AccPtr>& chain) {
  AtspiAccessible* a = chain.front()->get();
  AtspiAccessible* window = chain.back()->get();
  if (auto found = el::collection_matches(window, {}, ATSPI_STATE_FOCUSED)) {
    for (const AccPtr& m : *found) {
      if (in(chain, m->get()) || is_item_role(el::role(m->get()))) continue;
      if (!in(self_and_ancestors(m->get()), a)) return true;
    }
    return false;
  }
  bool elsewhere = false;
  walk_below(window, [&](AtspiAccessible* node, const el::States& st) {
    if (node == a) return Step::Skip;
    const int r = el::role(node);
    if (st.has(ATSPI_STATE_FOCUSED) && !is_item_role(r) && !in(chain, node)) {
      elsewhere = true;
      return Step::Stop;
    }
    return holds_items(r) ? Step::Skip : Step::Descend;
  });
  return elsewhere;
}

// `chain`: self_and_ancestors of the element.
bool holds_focus(const std::vector<AccPtr>& chain) {
  AtspiAccessible* a = chain.front()->get();
  el::AtspiLock lock;
  const el::States st = el::states(a);
  if (hidden(chain, st)) return false;
  if (st.has(ATSPI_STATE_FOCUSED)) return true;
  const std::vector<AccPtr> inside = focused_below(a);
  if (inside.empty()) return false;
  if (!is_item_role(el::role(inside.front()->get()))) return true;
  return !focus_elsewhere(chain);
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
  const auto found = el::collection_matches(chain.back()->get(), {}, ATSPI_STATE_FOCUSED);
  if (!found || found->empty()) return nullptr;
  const AccPtr& holder = found->back();
  if (in(self_and_ancestors(holder->get()), chain.front()->get())) return nullptr;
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
    chain = self_and_ancestors(a);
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
