#include "input/landing/element_focus.hpp"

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
#include "desktop/session/shell_overview.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/grab_words.hpp"
#include "desktop/x11/modal_windows.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/keyboard_grab.hpp"
#include "desktop/x11/window_pid.hpp"
#include "desktop/x11/window_words.hpp"
#include "desktop/x11/windows.hpp"
#include "input/landing/point_landing.hpp"
#include "input/landing/text_insertion.hpp"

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

bool is_view_item(int r) {
  return r == ATSPI_ROLE_ICON || r == ATSPI_ROLE_LIST_ITEM || r == ATSPI_ROLE_TABLE_CELL ||
         r == ATSPI_ROLE_TREE_ITEM;
}

// Hidden: not SHOWING while a widget above it, below its window, is. GTK
// keeps SHOWING for what is mapped, so a widget on a notebook page that is
// not shown is hidden; GTK 4 sets SHOWING on windows only, so none of its
// widgets is. An item of a view shows where its view does: GTK 3 marks no
// item of an icon view SHOWING (atril's page thumbnails).
bool hidden(const std::vector<AccPtr>& chain, const el::States& st) {
  if (st.has(ATSPI_STATE_SHOWING)) return false;
  size_t above = 1;
  if (is_view_item(el::role(chain.front()->get())) && chain.size() > 2) {
    if (el::states(chain[1]->get()).has(ATSPI_STATE_SHOWING)) return false;
    above = 2;
  }
  for (size_t i = above; i + 1 < chain.size(); ++i) {
    if (el::states(chain[i]->get()).has(ATSPI_STATE_SHOWING)) return true;
  }
  return false;
}

// Whether X sends key events to `w`, or to another window of its process,
// whose toolkit hands them to the widget it gives the focus (a dialog of
// the program, a popup); no window (0) asks nothing.
bool keys_reach(desktop::WindowId w) {
  if (w == 0) return true;
  const desktop::WindowId to = desktop::x11::keyboard_window();
  if (to == w) return true;
  if (to == 0) return false;
  desktop::x11::DisplayLock lock;
  return desktop::x11::same_process(lock.display(), to, w);
}

// Whether keys typed now reach the element (`chain`: self_and_ancestors of
// it), whose window is `keys_to` where X must send them there: by what its
// program announced last; where it announced nothing, only once the element
// was `asked` for the focus, by its own FOCUSED mark or one inside it.
bool holds_focus(const std::vector<AccPtr>& chain, bool asked, desktop::WindowId keys_to) {
  AtspiAccessible* a = chain.front()->get();
  el::AtspiLock lock;
  const el::States st = el::states(a);
  if (hidden(chain, st) || !keys_reach(keys_to)) return false;
  switch (el::focus_place(chain)) {
    case el::FocusPlace::Inside:
      return true;
    case el::FocusPlace::Around:
      return st.has(ATSPI_STATE_FOCUSED);
    case el::FocusPlace::Elsewhere:
      return false;
    case el::FocusPlace::Unknown:
      break;
  }
  return asked && (st.has(ATSPI_STATE_FOCUSED) || !el::focused_below(a).empty());
}

// Keys sent before the focus lands go to where it was, so the element is
// given until `wait` to take it.
bool wait_for_focus(const std::vector<AccPtr>& chain, desktop::WindowId keys_to,
                    std::chrono::milliseconds wait, const core::InterruptCheck& check) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!holds_focus(chain, true, keys_to)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (check) check();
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

// The widget of the program of the element that holds the focus now, where
// it is not the element or inside it: the one its program announced; where
// it announced none, the one its window marks, where the toolkit answers
// that in one call (Collection: GTK 3, browsers).
AccPtr focus_holder_near(const std::vector<AccPtr>& chain) {
  AccPtr holder;
  const el::Announced said = el::announced_focus_of(chain.front()->get());
  if (said.heard) {
    holder = said.holder;
  } else if (el::collection_matches(chain.back()->get(), {}, ATSPI_STATE_FOCUSED, true)) {
    holder = el::focus_holder(chain.back()->get());
  }
  if (holder == nullptr) return nullptr;
  for (const AccPtr& up : el::self_and_ancestors(holder->get())) {
    if (up->get() == chain.front()->get()) return nullptr;
  }
  return holder;
}

// A program whose own menu is open holds the keyboard grabbed for it, and
// its widgets take no focus until the menu closes; nor do they while
// another program holds it (a screen locker): the refusal says so, as the
// person reading it would otherwise look for the fault in the element.
std::string grab_words() {
  namespace x11 = desktop::x11;
  bool grabbed = false;
  {
    x11::DisplayLock lock;
    grabbed = x11::keyboard_grabbed_elsewhere(lock.display());
  }
  return grabbed ? " while " + x11::focus_grab_words(x11::keyboard_grab()) : "";
}

// Why keys would not reach an element that did not take the focus: its
// toolkit's refusal, or the keyboard focus kept by X in a window of another
// program.
std::string refusal_words(desktop::WindowId keys_to) {
  if (keys_reach(keys_to)) return "the element refused the keyboard focus" + grab_words() + ": ";
  const desktop::WindowId to = desktop::x11::keyboard_window();
  std::string where = "no window";
  if (to != 0) {
    const std::string title = desktop::x11::window_title(to);
    where = title.empty() ? "a window without a title" : "the window \"" + title + "\"";
  }
  return "the keyboard focus stayed in " + where + ", which keys typed would reach instead of ";
}

// A modal dialog of the program takes the keys that X sends to the windows
// it blocks (GTK's grab hands them to the dialog, Qt drops them), so keys
// typed into one of them would never reach the element.
void require_unblocked(const el::Element& e, desktop::WindowId w) {
  namespace x11 = desktop::x11;
  const std::optional<int> screen = x11::screen_of_window(w);
  if (!screen) return;
  if (const auto dialog = x11::modal_dialog_over(*screen, w, element_process(e, w))) {
    throw core::InvalidArgument(el::element_words(e) + " lies in a window that " +
                                x11::dialog_words(*dialog) +
                                " blocks, and its program takes no keys there until the dialog "
                                "is closed");
  }
}

// Whether the element lies in the popup window on top, whose keys its
// program takes through its grab: the element's own window, or its
// rectangle inside the popup's area.
bool in_popup(const el::Element& e, const desktop::x11::TopWindow& popup) {
  if (e.kind() != el::Element::Kind::Accessible) return false;
  if (const auto top = el::top_level(e); top && el::native_window_handle(*top) == popup.client) return true;
  const desktop::Rect r = el::bounding_rectangle(e);
  return r.width > 0 && r.height > 0 && desktop::intersect(r, popup.area) == r;
}

}  // namespace

FocusRefused::FocusRefused(const desktop::elements::Element& e, desktop::WindowId keys_to)
    : core::Unsupported(refusal_words(keys_to) + el::element_words(e)) {}

desktop::elements::Element keyboard_target(const desktop::elements::Element& e) {
  if (e.kind() != el::Element::Kind::Accessible) return e;
  AtspiAccessible* a = e.accessible()->get();
  el::AtspiLock lock;
  if (el::role(a) != ATSPI_ROLE_COMBO_BOX) return e;
  for (AccPtr& c : el::children(a)) {
    const int r = el::role(c->get());
    if ((r == ATSPI_ROLE_TEXT || r == ATSPI_ROLE_ENTRY) && el::states(c->get()).has(ATSPI_STATE_EDITABLE)) {
      return el::element_below(e, std::move(c));
    }
  }
  return e;
}

void take_focus(const desktop::elements::Element& e, desktop::WindowId keys_to,
                const core::InterruptCheck& check) {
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
    if (holds_focus(chain, false, keys_to)) return;
    before = focus_holder_near(chain);
  }
  if (request_focus(a)) {
    // GTK selects the whole text of an entry that takes the focus, which the
    // first key typed would replace: the text stays, the caret after it.
    if (wait_for_focus(chain, keys_to, kFocusWait, check)) {
      caret_after_text(e, SelectedText::Drop);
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
    throw FocusRefused(e, keys_to);
  }
  // A refusal still lets the focus land when the window it was in has just
  // come to the front.
  if (!wait_for_focus(chain, keys_to, kRefusedFocusWait, check)) throw FocusRefused(e, keys_to);
}

FocusRule keys_into(const desktop::elements::Element& e, desktop::WindowId keys_to) {
  return FocusRule::stay_in(keys_to, [e, keys_to](const desktop::x11::TopWindow& popup) {
    if (in_popup(e, popup)) return;
    throw OwnPopupRefused(e, keys_to);
  });
}

desktop::WindowId focus_element(const desktop::elements::Element& e, const core::InterruptCheck& check) {
  if (e.kind() == el::Element::Kind::Root) {
    throw core::Unsupported("the desktop cannot take the keyboard focus");
  }
  desktop::WindowId id = 0;
  if (auto top = el::top_level(e)) {
    id = el::native_window_handle(*top);
    if (id != 0) require_unblocked(e, id);
    if (id != 0 && (el::foreground_window() != id || desktop::session::overview_over(id))) {
      el::set_active(*top, kActivateWait);
    }
  }
  if (e.kind() == el::Element::Kind::Accessible && !el::is_top_level(e)) take_focus(e, id, check);
  return id;
}

}  // namespace qv::input
