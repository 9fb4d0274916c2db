#include "desktop/elements/scroll_views.hpp"

#include <atspi/atspi.h>

#include <array>
#include <string>
#include <utility>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/change_calls.hpp"

namespace qv::desktop::elements {

namespace {

AtspiAccessible* raw(const Element& e) { return e.accessible()->get(); }

bool scrolls(int role) {
  return is_view_of_items(role) || role == ATSPI_ROLE_SCROLL_PANE || role == ATSPI_ROLE_VIEWPORT;
}

bool lies_within(const Rect& inner, const Rect& outer) {
  return inner.width > 0 && inner.height > 0 && intersect(inner, outer) == inner;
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

std::optional<ScrollingView> scrolling_view(const Element& e, const Rect& screen) {
  if (e.kind() != Element::Kind::Accessible || is_top_level(raw(e))) return std::nullopt;
  std::optional<Element> items, item;
  Element below = e;
  int depth = 0;
  for (AccPtr a = parent(raw(e)); a != nullptr && !is_top_level(a->get()) && depth < kMaxAncestors;
       a = parent(a->get()), ++depth) {
    const Element here = Element::from_accessible(a);
    const int r = role(a->get());
    if (!items && is_view_of_items(r)) {
      items = here;
      item = below;
    }
    if (items && scrolls(r)) {
      const Rect area = bounding_rectangle(here);
      if (lies_within(area, screen)) return ScrollingView{here, area, *items, *item};
    }
    below = here;
  }
  return std::nullopt;
}

std::optional<ShownItem> item_shown_in(const ScrollingView& v) {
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
  return ShownItem{Element::from_accessible(shown),
                   index_in_parent(raw(v.item)) > index_in_parent(shown->get())};
}

}  // namespace qv::desktop::elements
