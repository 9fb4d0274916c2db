#include "desktop/elements/keyboard_focus.hpp"

#include <atspi/atspi.h>

#include <string>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/focus_events.hpp"
#include "desktop/elements/program_calls.hpp"
#include "desktop/x11/input_focus.hpp"

namespace qv::desktop::elements {

namespace {

// Objects a search for the focus may read in a toolkit without the
// Collection interface (Qt, GTK 4), where it goes one object at a time: a Qt
// view has every cell of its model as a child.
constexpr int kWalkBudget = 400;
// Windows seldom sit deeper than this; a longer chain of parents is a loop.
constexpr int kMaxDepth = 64;

// An item of a view whose current row Qt announces taking the focus, and
// marks FOCUSED for good, whenever the row changes, whether or not the view
// has the keyboard (Kate's document list, as a file opens or changes).
bool is_row_item(int r) {
  return r == ATSPI_ROLE_TABLE_CELL || r == ATSPI_ROLE_LIST_ITEM || r == ATSPI_ROLE_TREE_ITEM ||
         r == ATSPI_ROLE_PAGE_TAB || r == ATSPI_ROLE_TABLE_ROW;
}

// Items whose FOCUSED state Qt sets for the current item of their container,
// whether or not the container has the keyboard focus: a row's, or a
// menu's, which Qt announces only while its menu is open.
bool is_item_role(int r) {
  return is_row_item(r) || r == ATSPI_ROLE_MENU_ITEM || r == ATSPI_ROLE_CHECK_MENU_ITEM ||
         r == ATSPI_ROLE_RADIO_MENU_ITEM;
}

// Views of rows: lists, trees and tables.
bool is_view_of_rows(int r) {
  return r == ATSPI_ROLE_LIST || r == ATSPI_ROLE_LIST_BOX || r == ATSPI_ROLE_TREE ||
         r == ATSPI_ROLE_TREE_TABLE || r == ATSPI_ROLE_TABLE;
}

// Containers of such items, with as many children as their model has rows.
bool holds_items(int r) {
  return is_view_of_rows(r) || r == ATSPI_ROLE_PAGE_TAB_LIST || r == ATSPI_ROLE_MENU ||
         r == ATSPI_ROLE_MENU_BAR || r == ATSPI_ROLE_POPUP_MENU;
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

// The program's unique name on the accessibility bus; none for an object
// libatspi holds no program for.
const char* program_name(AtspiAccessible* a) {
  const AtspiApplication* app = a->parent.app;
  return app != nullptr ? app->bus_name : nullptr;
}

std::string path_of(AtspiAccessible* a) { return a->parent.path != nullptr ? a->parent.path : ""; }

AccPtr object_at(const char* program, const std::string& path) {
  return program != nullptr ? accessible_at({program, path}) : nullptr;
}

// Whether `object` lies below the object at the path `above`.
bool lies_below(const AccPtr& object, const std::string& above) {
  AccPtr up = object;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    up = parent(up->get());
    if (up == nullptr) return false;
    if (path_of(up->get()) == above) return true;
  }
  return false;
}

// Where a program's announcements put its focus: nowhere known (nothing
// heard, or nothing that holds it now: the marks decide), out of its
// widgets, or on the widget at `path`.
struct HeldAt {
  bool heard = false;
  std::optional<std::string> path;  // none where the focus left its widgets
};

// The widget of `program` that holds the keyboard where Qt announced a
// row's `item` taking the focus: the latest object announced (of all the
// changes kept) that is FOCUSED and no item, and that the item does not lie
// in. Qt marks a widget FOCUSED only while it, or the widget it hands its
// focus to, has the keyboard, but a view's current item as long as it is
// current, and announces it whenever the row changes, the keyboard in the
// view or not. None where no such widget was announced.
std::optional<std::string> widget_beside_row(const char* program, const AnnouncedFocus& said,
                                             const AccPtr& item) {
  for (const FocusChange& change : said.latest) {
    try {
      AccPtr object = object_at(program, change.path);
      if (object == nullptr || !states(object->get()).has(ATSPI_STATE_FOCUSED)) continue;
      if (is_item_role(role(object->get())) || lies_below(item, change.path)) continue;
      return change.path;
    } catch (const core::Timeout&) {
      throw;
    } catch (const core::Error&) {
      // Gone meanwhile: Qt answers for an object it dropped that it has no
      // such interface.
    }
  }
  return std::nullopt;
}

// The widget that holds the focus by what `program` announced: of the
// objects of its last kChangesRead changes, latest first, the first that is
// still FOCUSED, or an earlier one that is too and lies below it
// (LibreOffice's paragraph below its root pane). The latest change's object
// counts only where it took the focus: a mark left on a widget that the
// program said lost it says nothing (GTK 3 keeps it on a widget hidden
// while it had the focus). An earlier loser counts: the object said to have
// taken the focus from it lost it again without a word (Qt's menu item), or
// never had it (Qt's current row of a view without the keyboard: so in Qt a
// row's item gives way to a widget beside it, widget_beside_row, and where
// none was announced, the marks decide). Where none counts, the focus left
// the program's widgets if its latest change was a loss, and the marks
// decide if not.
HeldAt holder_of(AtspiAccessible* a, const char* program, const AnnouncedFocus& said) {
  std::optional<std::string> holder;
  AccPtr held_by;
  for (size_t i = 0; i < said.latest.size() && i < kChangesRead; ++i) {
    const FocusChange& change = said.latest[i];
    if (i == 0 && !change.taken) continue;
    try {
      AccPtr object = object_at(program, change.path);
      if (object == nullptr || !states(object->get()).has(ATSPI_STATE_FOCUSED)) continue;
      if (!holder || lies_below(object, *holder)) {
        holder = change.path;
        held_by = std::move(object);
      }
    } catch (const core::Timeout&) {
      throw;
    } catch (const core::Error&) {
      // Gone, as in widget_beside_row.
    }
  }
  if (!holder) {
    if (!said.latest.empty() && !said.latest.front().taken) return {true, std::nullopt};
    return {};
  }
  try {
    if (is_row_item(role(held_by->get())) && toolkit_name(a) == "Qt") {
      if (auto widget = widget_beside_row(program, said, held_by)) return {true, widget};
      return {};
    }
  } catch (const core::Timeout&) {
    throw;
  } catch (const core::Error&) {
    // The holder went since its states were read: it tells nothing.
    return {};
  }
  return {true, holder};
}

HeldAt announced_holder_of(AtspiAccessible* a) {
  const char* program = program_name(a);
  const std::optional<AnnouncedFocus> said = program != nullptr ? announced_focus(program) : std::nullopt;
  if (!said) return {};
  return holder_of(a, program, *said);
}

// Whether `widget` is the parent that the top of `chain` has and does not
// name: Dolphin's view of files answers for no parent, while its container
// lists it as its one child. Only the children of a widget with a few are
// read; a chain that ends at a window (whose parent is its program) has its
// parents all named.
bool is_unnamed_parent(const std::vector<AccPtr>& chain, AtspiAccessible* widget) {
  constexpr int kFewChildren = 8;
  AtspiAccessible* top = chain.back()->get();
  if (parent(top) != nullptr) return false;
  const int n = child_count(widget);
  if (n > kFewChildren) return false;
  for (int i = 0; i < n; ++i) {
    AccPtr c = child_at(widget, i);
    if (c != nullptr && path_of(c->get()) == path_of(top)) return true;
  }
  return false;
}

// Whether the view of rows `view` takes the keys that `widget`, its parent,
// gets while it holds the focus. Qt gives the focus to widgets alone; a view
// that is none (Dolphin's, an item of the scene that its container draws,
// and the container's one child) has no focus of its own but its
// container's, which hands it the keys. A view that is a widget holds the
// focus itself, and Qt then announces its current row; a widget with more
// in it than the view (a checkable group box) keeps what it takes.
bool drawn_by_its_focus_widget(AtspiAccessible* view, AtspiAccessible* widget) {
  return is_view_of_rows(role(view)) && child_count(widget) == 1 &&
         !states(view).has(ATSPI_STATE_FOCUSABLE) && toolkit_name(view) == "Qt";
}

// Whether a view that makes its items only when asked (a spreadsheet's
// table) still holds the focus that its own editor has.
bool keeps_focus_for_its_editor(AtspiAccessible* view) {
  const States st = states(view);
  return st.has(ATSPI_STATE_MANAGES_DESCENDANTS) && st.has(ATSPI_STATE_FOCUSED);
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

Announced announced_focus_of(AtspiAccessible* a) {
  const HeldAt said = announced_holder_of(a);
  if (!said.heard) return {};
  if (!said.path) return {true, nullptr};
  return {true, object_at(program_name(a), *said.path)};
}

FocusPlace focus_place(const std::vector<AccPtr>& chain) {
  AtspiAccessible* a = chain.front()->get();
  const HeldAt said = announced_holder_of(a);
  if (!said.heard) return FocusPlace::Unknown;
  if (!said.path) return FocusPlace::Elsewhere;
  const std::string& holder = *said.path;
  // The element itself, one of its ancestors, or a widget whose parents
  // reach the element before they reach an ancestor of it.
  for (size_t i = 0; i < chain.size(); ++i) {
    if (path_of(chain[i]->get()) != holder) continue;
    if (i == 0 || (i == 1 && drawn_by_its_focus_widget(a, chain[1]->get()))) return FocusPlace::Inside;
    return FocusPlace::Around;
  }
  try {
    AccPtr held = object_at(program_name(a), holder);
    if (held != nullptr && is_unnamed_parent(chain, held->get())) {
      const bool drawn = chain.size() == 1 && drawn_by_its_focus_widget(a, held->get());
      return drawn ? FocusPlace::Inside : FocusPlace::Around;
    }
    AccPtr up = std::move(held);
    for (int depth = 0; up != nullptr && depth < kMaxDepth; ++depth) {
      up = parent(up->get());
      if (up == nullptr) break;
      const std::string path = path_of(up->get());
      if (path == path_of(a)) return FocusPlace::Inside;
      for (size_t i = 1; i < chain.size(); ++i) {
        if (path != path_of(chain[i]->get())) continue;
        // A view of more items than it makes edits one in an editor that
        // it lays over the item beside itself (Calc's cell editor, a
        // sibling of its sheet's table); the view keeps its own mark, and
        // the keys it is sent go to the editor.
        if (i == 1 && keeps_focus_for_its_editor(a)) return FocusPlace::Inside;
        return FocusPlace::Elsewhere;
      }
    }
  } catch (const core::ElementGone&) {
  }
  return FocusPlace::Elsewhere;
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
    AtspiAccessible* w = window->accessible()->get();
    const Announced said = announced_focus_of(w);
    if (!said.heard) {
      if (AccPtr f = focus_holder(w)) return element_below(*window, std::move(f));
      return window;
    }
    // The announced widget, where it lies in this window: a focus announced
    // in another window of the program has not come to this one.
    if (said.holder != nullptr && path_of(self_and_ancestors(said.holder->get()).back()->get()) == path_of(w)) {
      return element_below(*window, said.holder);
    }
  } catch (const core::ElementGone&) {
    // The focused widget went away while we looked: the window still holds
    // the focus.
  }
  return window;
}

}  // namespace qv::desktop::elements
