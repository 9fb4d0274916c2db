#include "desktop/elements/scroll_views.hpp"

#include <atspi/atspi.h>

#include <array>
#include <string>
#include <utility>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/change_calls.hpp"
#include "desktop/elements/frame_geometry.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/popup_windows.hpp"

namespace qv::desktop::elements {

namespace {

AtspiAccessible* raw(const Element& e) { return e.accessible()->get(); }

bool scrolls(int role) {
  return role == ATSPI_ROLE_SCROLL_PANE || role == ATSPI_ROLE_VIEWPORT;
}

// A menu that is an item of a menu bar or of another menu (the rule of
// control_types.cpp): its rectangle is that item's, while its items show in
// a popup window of their own.
bool opens_from_menu(int role, int parent_role) {
  return role == ATSPI_ROLE_MENU &&
         (parent_role == ATSPI_ROLE_MENU_BAR || parent_role == ATSPI_ROLE_MENU);
}

// A menu that shows its items where it lies.
bool menu_of_items(int role, int parent_role) {
  if (role == ATSPI_ROLE_POPUP_MENU) return true;
  return role == ATSPI_ROLE_MENU && !opens_from_menu(role, parent_role);
}

// What shows in a window of its own beside its program's window: a menu, a
// tooltip, the list of a combo box. No view above it holds it: a program
// may put its menu bar in a scroll pane of the bar's height, which the open
// menus below the bar lie outside.
bool shows_apart(int role, int parent_role) {
  return role == ATSPI_ROLE_TOOL_TIP || parent_role == ATSPI_ROLE_COMBO_BOX ||
         role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU;
}

// Where the items of a menu that opens from a menu bar or another menu show:
// the popup window of its program that shows the most of its item `item`
// (an open submenu may overlap the menu it opens from); nothing where none
// shows any of it.
Rect popup_of_menu(const Element& menu, const Element& item) {
  const Rect r = bounding_rectangle(item);
  Rect best;
  long most = 0;
  for (const x11::PopupWindow& w : x11::popup_windows(process_id(menu))) {
    const Rect common = intersect(r, popup_content(w));
    const long size = static_cast<long>(common.width) * common.height;
    if (size > most) {
      most = size;
      best = popup_content(w);
    }
  }
  return best;
}

// The list of a combo box that lies within the box while its items show in
// a popup window (Chromium's <select>: a list as high as the box's padding):
// its rectangle holds none of an item's. GTK 3 places the list of its combo
// box's menu where the menu shows, away from the box, items scrolled out of
// it included.
bool list_within_box(const Element& list, const Element& item, const AccPtr& box, int box_role) {
  if (box_role != ATSPI_ROLE_COMBO_BOX) return false;
  const Rect r = bounding_rectangle(item);
  const Rect own = bounding_rectangle(list);
  if (r.width <= 0 || r.height <= 0 || own.width <= 0 || own.height <= 0) return false;
  const Rect common = intersect(r, own);
  if (common.width > 0 && common.height > 0) return false;
  return intersect(own, bounding_rectangle(Element::from_accessible(box))) == own;
}

bool placed_somewhere(const Rect& r) { return r.width > 0 && r.height > 0; }

// The part of `bounds` within every view from the `from`th on that is placed
// somewhere.
Rect common_part(const std::vector<View>& views, size_t from, const Rect& bounds) {
  Rect through = bounds;
  for (size_t i = from; i < views.size(); ++i) {
    if (placed_somewhere(views[i].area)) through = intersect(through, views[i].area);
  }
  return through;
}

bool same(AtspiAccessible* a, AtspiAccessible* b) { return identity(a) == identity(b); }

// The child of `c` at a point of the screen. The point goes to the toolkit in
// its own coordinates (window-relative or logical pixels where it counts so),
// found from where `c` is reported and where it is placed.
AccPtr child_at_point(const Element& c, int x, int y) {
  AtspiAccessible* a = raw(c);
  const std::optional<Rect> reported = extents(a);
  const Rect placed = bounding_rectangle(c);
  if (!reported || placed.width <= 0 || placed.height <= 0) return nullptr;
  const auto to_reported = [](int v, int from, int size, int to, int to_size) {
    return to + static_cast<int>(static_cast<long>(v - from) * to_size / size);
  };
  const int rx = to_reported(x, placed.left, placed.width, reported->left, reported->width);
  const int ry = to_reported(y, placed.top, placed.height, reported->top, reported->height);
  AtspiLock lock;
  GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  if (comp == nullptr) return nullptr;
  GError* err = nullptr;
  AccPtr at = adopt_accessible(
      atspi_component_get_accessible_at_point(comp.get(), rx, ry, ATSPI_COORD_TYPE_SCREEN, &err));
  if (failed_as_absent(err, a, "the element at a point")) return nullptr;
  // Some toolkits answer a deeper element: its ancestor among the children.
  for (int depth = 0; at != nullptr && depth < kMaxAncestors; ++depth) {
    AccPtr p = parent(at->get());
    if (p == nullptr) return nullptr;
    if (same(p->get(), a)) return at;
    at = std::move(p);
  }
  return nullptr;
}

int sign(int v) { return (v > 0) - (v < 0); }

// The row and column of the child at `index` of the view's table; none
// where the table places it in none (a header).
std::optional<CellPlace> cell_place(const Element& items, int index) {
  AtspiAccessible* a = raw(items);
  AtspiLock lock;
  GObjectPtr<AtspiTable> table(atspi_accessible_get_table_iface(a));
  if (table == nullptr) return std::nullopt;
  GError* err = nullptr;
  const int row = atspi_table_get_row_at_index(table.get(), index, &err);
  if (failed_as_absent(err, a, "row of a cell")) return std::nullopt;
  const int column = atspi_table_get_column_at_index(table.get(), index, &err);
  if (failed_as_absent(err, a, "column of a cell")) return std::nullopt;
  if (row < 0 || column < 0) return std::nullopt;
  return CellPlace{row, column};
}

}  // namespace

bool scroll_to(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiAccessible* a = raw(e);
  AtspiLock lock;
  GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  if (comp == nullptr) {
    ensure_alive(a);
    return false;
  }
  GError* err = nullptr;
  gboolean done = FALSE;
  {
    ChangeReplyWait wait;
    done = atspi_component_scroll_to(comp.get(), ATSPI_SCROLL_ANYWHERE, &err);
  }
  if (err == nullptr) return done != FALSE;
  // Qt 5 answers a call it lacks with an error that names no such object:
  // whether the element is there is asked of the element itself. No answer
  // in time is a scroll still at work, which the caller sees or not.
  const std::string msg = err->message != nullptr ? err->message : "";
  g_error_free(err);
  if (!is_no_reply(msg)) ensure_alive(a);
  return false;
}

Views views_of(const Element& e) {
  Views out;
  if (e.kind() != Element::Kind::Accessible) return out;
  // A top-level element (its parent an application, or none) is in no view.
  AccPtr a = parent(raw(e));
  if (a == nullptr || is_application_node(a->get())) return out;
  Element below = e;
  for (int depth = 0; a != nullptr && depth < kMaxAncestors; ++depth) {
    AccPtr above = parent(a->get());
    // The top-level window (what an application holds) is no view. A view
    // whose program names no parent for it (Dolphin's details view) still
    // scrolls its items.
    if (above != nullptr && is_application_node(above->get())) break;
    const int above_role = above == nullptr ? ATSPI_ROLE_INVALID : role(above->get());
    const Element here = Element::from_accessible(a);
    const int r = role(a->get());
    const bool from_menu = opens_from_menu(r, above_role);
    const bool of_items =
        !out.items && (is_view_of_items(r) || menu_of_items(r, above_role) || from_menu);
    if (of_items) {
      out.items = out.views.size();
      out.item = below;
    }
    if (of_items || scrolls(r)) {
      out.views.push_back({here, from_menu || list_within_box(here, below, above, above_role)
                                     ? popup_of_menu(here, below)
                                     : bounding_rectangle(here)});
    }
    if (shows_apart(r, above_role)) {
      out.apart = true;
      break;
    }
    if (above == nullptr) break;
    below = here;
    a = std::move(above);
  }
  return out;
}

Rect window_bounds(const Element& e, const Views& v, const Rect& rect, const Rect& screen) {
  if (e.kind() != Element::Kind::Accessible || v.apart) return screen;
  // A top-level element is its own top (the same handle): its rectangle
  // holds its frame.
  const std::optional<Element> top = top_level(e);
  if (!top || raw(*top) == raw(e)) return screen;
  const WindowId own = native_window_handle(*top);
  std::optional<Rect> area = own != 0 ? x11::client_area(own) : std::nullopt;
  if (!area) return screen;
  // Beyond its program's window it may lie in a popover, which GTK 4 shows
  // in a window of its own: only then is the window that shows it looked for.
  if (intersect(rect, *area) != rect) {
    const WindowId shows = shown_in_window(e).window;
    if (shows != 0 && shows != own) {
      if (const auto popup = x11::client_area(shows)) area = popup;
    }
  }
  return intersect(screen, *area);
}

Rect shown_through(const Views& v, const Rect& bounds) { return common_part(v.views, 0, bounds); }

std::optional<View> view_leaving_out(const Views& v, int x, int y) {
  for (const View& view : v.views) {
    if (placed_somewhere(view.area) && !holds(view.area, x, y)) return view;
  }
  return std::nullopt;
}

std::optional<ScrollingView> scrolling_view(const Views& v, const Rect& bounds) {
  if (!v.items) return std::nullopt;
  const View& items = v.views[*v.items];
  // The list, table, tree or menu scrolls itself, or the nearest scroll pane
  // or viewport above it does; what shows of it lies within every view above.
  for (size_t i = *v.items; i < v.views.size(); ++i) {
    if (!placed_somewhere(v.views[i].area)) continue;
    const Rect area = common_part(v.views, i, bounds);
    if (!placed_somewhere(area)) return std::nullopt;
    return ScrollingView{v.views[i].element, area, items.element, *v.item};
  }
  return std::nullopt;
}

std::optional<CellPlace> place_in_table(const ScrollingView& v) {
  if (v.items.kind() != Element::Kind::Accessible) return std::nullopt;
  AtspiAccessible* a = raw(v.items);
  {
    AtspiLock lock;
    GObjectPtr<AtspiTable> table(atspi_accessible_get_table_iface(a));
    if (table == nullptr) return std::nullopt;
    GError* err = nullptr;
    const int columns = atspi_table_get_n_columns(table.get(), &err);
    if (failed_as_absent(err, a, "columns") || columns < 2) return std::nullopt;
  }
  return cell_place(v.items, index_in_parent(raw(v.item)));
}

std::optional<ShownItem> item_shown_in(const ScrollingView& v,
                                       const std::optional<CellPlace>& place) {
  // The middle of the view may hold no item (right of a narrow last
  // column, or on a gap between rows): points in eighths of the view, from
  // the middle out, are tried in turn.
  static constexpr std::array<std::pair<int, int>, 8> kEighths = {
      {{4, 4}, {1, 4}, {2, 4}, {6, 4}, {4, 3}, {1, 3}, {4, 5}, {1, 5}}};
  AccPtr shown;
  for (const auto& [x, y] : kEighths) {
    shown = child_at_point(v.items, v.area.left + v.area.width * x / 8,
                           v.area.top + v.area.height * y / 8);
    if (shown != nullptr) break;
  }
  if (shown == nullptr || same(shown->get(), raw(v.item))) return std::nullopt;
  const int at = index_in_parent(shown->get());
  if (place) {
    if (const std::optional<CellPlace> there = cell_place(v.items, at)) {
      return ShownItem{Element::from_accessible(shown), sign(place->row - there->row),
                       sign(place->column - there->column)};
    }
  }
  return ShownItem{Element::from_accessible(shown), index_in_parent(raw(v.item)) > at ? 1 : -1, 0};
}

}  // namespace qv::desktop::elements
