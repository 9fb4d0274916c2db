#include "desktop/elements/element_reach.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/frame_geometry.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/display_reach.hpp"
#include "desktop/x11/window_pid.hpp"

namespace qv::desktop::elements {

void require_pointer_window(const Element& e) {
  {
    x11::DisplayLock lock;
    if (!x11::is_wayland_x_server(lock.display())) return;
  }
  // The desktop and bare windows are X's own; their points are checked
  // where the pointer goes.
  if (e.kind() != Element::Kind::Accessible) return;
  const std::optional<Element> top = top_level(e);
  if (top && native_window_handle(*top) != 0) return;
  // A window manager that lists no clients (the compositor's own) leaves
  // every frame unmatched: an X program still shows its windows in X.
  {
    x11::DisplayLock lock;
    if (x11::is_client_process(lock.display(), process_id(e))) return;
  }
  throw core::Unsupported(element_words(e) +
                          " lies in a window that is no X window (a Wayland program's), and " +
                          x11::wayland_x_server_words() +
                          ": real pointer input reaches those windows only; message mode reaches "
                          "the element through its accessibility actions, or run the script in "
                          "an X11 session, or on a virtual X server (Xvfb)");
}

void require_pointer_lands(const Element& e, int x, int y) {
  {
    x11::DisplayLock lock;
    if (!x11::is_wayland_x_server(lock.display())) return;
  }
  if (e.kind() == Element::Kind::Root) return;
  const int own = process_id(e);
  const int there = x11::program_at(x, y);
  if (own == 0 || there == 0 || there == own) return;
  throw core::Unsupported(element_words(e) + ": at the point (" + std::to_string(x) + ", " +
                          std::to_string(y) + ") X shows the window of another program (process " +
                          std::to_string(there) + "), which real pointer input would reach instead, "
                          "and " + x11::wayland_x_server_words() +
                          ", stacked as X has them rather than as the screen shows them; run the "
                          "script in an X11 session, or on a virtual X server (Xvfb)");
}

namespace {

// What placing a scaled toolkit's extents may miss its popup by: Qt at twice
// the screen's pixels puts a menu's only item a pixel left of its window.
constexpr int kScaledSlack = 2;

// A menu, a combo box (whose list or menu its toolkit shows in a window of
// its own), a tooltip, or what the toolkit puts on the popup layer.
bool opens_as_popup(AtspiAccessible* a) {
  const int r = role(a);
  return r == ATSPI_ROLE_MENU || r == ATSPI_ROLE_POPUP_MENU || r == ATSPI_ROLE_COMBO_BOX ||
         r == ATSPI_ROLE_TOOL_TIP || on_popup_layer(a);
}

bool is_menu_item(int r) {
  return r == ATSPI_ROLE_MENU_ITEM || r == ATSPI_ROLE_CHECK_MENU_ITEM ||
         r == ATSPI_ROLE_RADIO_MENU_ITEM || r == ATSPI_ROLE_TEAROFF_MENU_ITEM || r == ATSPI_ROLE_MENU;
}

bool holds_menu_items(int r) {
  return r == ATSPI_ROLE_MENU || r == ATSPI_ROLE_POPUP_MENU || r == ATSPI_ROLE_MENU_BAR;
}

}  // namespace

bool in_closed_menu(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiAccessible* a = e.accessible()->get();
  // The states first: one question rules out every element that shows,
  // where the role and the parent's would take three.
  const States st = states(a);
  if (st.has(ATSPI_STATE_SHOWING) || st.has(ATSPI_STATE_VISIBLE)) return false;
  // A widget that a menu holds in an item's place (Qt's widget actions).
  if (is_menu_item(role(a))) return true;
  const std::optional<Element> holder = parent(e);
  return holder && holder->kind() == Element::Kind::Accessible &&
         holds_menu_items(role(holder->accessible()->get()));
}

bool shown_in_menu_window_only(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiAccessible* a = e.accessible()->get();
  if (!is_menu_item(role(a))) return false;
  const std::optional<Element> holder = parent(e);
  if (!holder || holder->kind() != Element::Kind::Accessible) return false;
  const int r = role(holder->accessible()->get());
  return (r == ATSPI_ROLE_MENU || r == ATSPI_ROLE_POPUP_MENU) && toolkit_name(a) == "Qt";
}

bool on_menu_bar(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiAccessible* a = e.accessible()->get();
  const int r = role(a);
  if (r == ATSPI_ROLE_MENU_BAR) return true;
  if (!is_menu_item(r)) return false;
  const std::optional<Element> holder = parent(e);
  return holder && holder->kind() == Element::Kind::Accessible &&
         role(holder->accessible()->get()) == ATSPI_ROLE_MENU_BAR;
}

bool shown_in_popup(const Element& e, const Rect& popup) {
  if (e.kind() != Element::Kind::Accessible) return false;
  const std::vector<x11::PopupWindow> window{{0, {popup, popup}, {}}};
  const auto inside = [&window](const Element& a) {
    return popup_holding(bounding_rectangle(a), window, kScaledSlack).has_value();
  };
  // Qt reports a list's rows as wide as their text, beyond the list: the
  // list itself lies inside the popup.
  bool inside_popup = inside(e);
  std::optional<Element> at = parent(e);
  for (int depth = 0; at && depth < kMaxAncestors; ++depth) {
    if (at->kind() != Element::Kind::Accessible || is_top_level(*at)) return false;
    if (inside_popup && opens_as_popup(at->accessible()->get())) return true;
    inside_popup = inside_popup || inside(*at);
    at = parent(*at);
  }
  return false;
}

}  // namespace qv::desktop::elements
