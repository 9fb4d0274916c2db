#include "desktop/elements/keyboard_focus.hpp"

#include <atspi/atspi.h>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/x11/input_focus.hpp"

namespace qv::desktop::elements {

namespace {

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

// A page that a browser shows inside its window, whose FOCUSED marks may be
// left from before the browser took the focus.
bool in_web_document(const std::vector<AccPtr>& chain) {
  for (const AccPtr& c : chain) {
    const int r = role(c->get());
    if (r == ATSPI_ROLE_DOCUMENT_WEB || r == ATSPI_ROLE_DOCUMENT_FRAME) return true;
  }
  return false;
}

bool in(const std::vector<AccPtr>& chain, AtspiAccessible* node) {
  for (const AccPtr& c : chain) {
    if (c->get() == node) return true;
  }
  return false;
}

AccPtr own(AtspiAccessible* a) {
  return adopt_accessible(static_cast<AtspiAccessible*>(g_object_ref(a)));
}

enum class Step { Stop, Skip, Descend };

// Visits the descendants of `node` in tree order while `budget` lasts;
// `visit(child, states)` stops the walk, skips what lies below the child, or
// goes on below it. False once the walk has stopped. Objects that vanish
// meanwhile are passed over.
template <class Visit>
bool walk_from(AtspiAccessible* node, int depth, int& budget, Visit& visit) {
  if (depth >= kMaxDepth) return true;
  const int n = child_count(node);
  for (int i = 0; i < n; ++i) {
    if (--budget < 0) return false;
    AccPtr c = child_at(node, i);
    if (c == nullptr) continue;
    Step step = Step::Skip;
    try {
      step = visit(c->get(), states(c->get()));
      if (step == Step::Descend && !walk_from(c->get(), depth + 1, budget, visit)) return false;
    } catch (const core::ElementGone&) {
      continue;
    }
    if (step == Step::Stop) return false;
  }
  return true;
}

template <class Visit>
void walk_below(AtspiAccessible* root, Visit&& visit) {
  int budget = kWalkBudget;
  try {
    walk_from(root, 0, budget, visit);
  } catch (const core::ElementGone&) {
  }
}

// A FOCUSED object as the rule reads it.
struct Marked {
  AccPtr acc;
  std::vector<AccPtr> chain;
  bool item = false;
  bool in_page = false;
};

void mark(std::vector<Marked>& marked, const AccPtr& acc) {
  try {
    Marked m{acc, self_and_ancestors(acc->get()), is_item_role(role(acc->get())), false};
    m.in_page = in_web_document(m.chain);
    marked.push_back(std::move(m));
  } catch (const core::ElementGone&) {
  }
}

// The FOCUSED objects of `window`: every one where Collection lists them;
// else the widgets outside views of items and, only where there is none, the
// first FOCUSED item of a view.
std::vector<Marked> marked_in(AtspiAccessible* window) {
  std::vector<Marked> marked;
  if (auto found = collection_matches(window, {}, ATSPI_STATE_FOCUSED)) {
    for (const AccPtr& f : *found) mark(marked, f);
    return marked;
  }
  std::vector<AccPtr> views;
  walk_below(window, [&](AtspiAccessible* node, const States& st) {
    if (st.has(ATSPI_STATE_FOCUSED)) mark(marked, own(node));
    if (!holds_items(role(node))) return Step::Descend;
    views.push_back(own(node));
    return Step::Skip;
  });
  if (!marked.empty()) return marked;
  for (const AccPtr& view : views) {
    walk_below(view->get(), [&](AtspiAccessible* node, const States& st) {
      if (!st.has(ATSPI_STATE_FOCUSED)) return Step::Descend;
      mark(marked, own(node));
      return Step::Stop;
    });
    if (!marked.empty()) break;
  }
  return marked;
}

}  // namespace

std::vector<AccPtr> self_and_ancestors(AtspiAccessible* a) {
  std::vector<AccPtr> chain{own(a)};
  for (int i = 0; i < kMaxDepth; ++i) {
    AccPtr up = parent(chain.back()->get());
    if (up == nullptr || is_container_of_windows(role(up->get()))) break;
    chain.push_back(std::move(up));
  }
  return chain;
}

std::vector<AccPtr> focused_below(AtspiAccessible* a) {
  if (auto found = collection_matches(a, {}, ATSPI_STATE_FOCUSED)) return *found;
  std::vector<AccPtr> out;
  walk_below(a, [&](AtspiAccessible* node, const States& st) {
    if (!st.has(ATSPI_STATE_FOCUSED)) return Step::Descend;
    out.push_back(own(node));
    return Step::Stop;
  });
  return out;
}

bool focus_elsewhere(const std::vector<AccPtr>& chain) {
  AtspiAccessible* a = chain.front()->get();
  AtspiAccessible* window = chain.back()->get();
  const bool in_page = in_web_document(chain);
  // A widget outside the element that holds the focus against it: not an
  // item, and not a page's leftover mark where the element lies outside the
  // page.
  auto against = [&](AtspiAccessible* other) {
    try {
      if (in(chain, other) || is_item_role(role(other))) return false;
      const std::vector<AccPtr> up = self_and_ancestors(other);
      return !in(up, a) && (in_page || !in_web_document(up));
    } catch (const core::ElementGone&) {
      return false;
    }
  };
  if (auto found = collection_matches(window, {}, ATSPI_STATE_FOCUSED)) {
    for (const AccPtr& m : *found) {
      if (against(m->get())) return true;
    }
    return false;
  }
  bool elsewhere = false;
  walk_below(window, [&](AtspiAccessible* node, const States& st) {
    if (node == a) return Step::Skip;
    if (st.has(ATSPI_STATE_FOCUSED) && against(node)) {
      elsewhere = true;
      return Step::Stop;
    }
    return holds_items(role(node)) ? Step::Skip : Step::Descend;
  });
  return elsewhere;
}

AccPtr focus_holder(AtspiAccessible* window) {
  const std::vector<Marked> marked = marked_in(window);
  std::vector<const Marked*> widgets;
  for (const Marked& m : marked) {
    if (!m.item) widgets.push_back(&m);
  }
  // A page's mark is left over where a widget outside the page, and not the
  // view that shows it, is marked too.
  auto left_over = [&](const Marked* w) {
    if (!w->in_page) return false;
    for (const Marked* o : widgets) {
      if (!o->in_page && !in(w->chain, o->acc->get())) return true;
    }
    return false;
  };
  std::vector<const Marked*> counted;
  for (const Marked* w : widgets) {
    if (!left_over(w)) counted.push_back(w);
  }
  // The deepest of them, the last where several are: a widget marked with
  // one inside it (a web view and its page's field) holds the focus for it.
  const Marked* holder = nullptr;
  for (const Marked* w : counted) {
    bool outer = false;
    for (const Marked* o : counted) {
      outer = outer || (o != w && in(o->chain, w->acc->get()));
    }
    if (!outer) holder = w;
  }
  // An item counts inside the holder (GTK's focused tree view and its cell),
  // or where no widget is marked (a Qt view, never marked itself).
  for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
    if (it->item && (holder == nullptr || in(it->chain, holder->acc->get()))) return it->acc;
  }
  return holder != nullptr ? holder->acc : nullptr;
}

std::optional<Element> focused_element() {
  const WindowId keys_to = x11::keyboard_window();
  if (keys_to == 0) return std::nullopt;
  std::optional<Element> window = element_from_window(keys_to);
  // The widget is wanted, not the window: a program that did not answer is
  // asked again.
  if (window) window = with_elements_read(*window);
  if (!window || window->kind() != Element::Kind::Accessible) return window;
  try {
    AtspiLock lock;
    if (AccPtr f = focus_holder(window->accessible()->get())) return element_below(*window, std::move(f));
  } catch (const core::ElementGone&) {
    // The focused widget went away while we looked: the window still holds
    // the focus.
  }
  return window;
}

}  // namespace qv::desktop::elements
