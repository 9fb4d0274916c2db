#include "desktop/elements/menu_popup_items.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/atspi_session.hpp"

namespace qv::desktop::elements {

namespace {

bool corner_inside(const Rect& r, const Rect& of) {
  return r.left >= of.left && r.left < of.left + of.width && r.top >= of.top &&
         r.top < of.top + of.height;
}

AccPtr application_of_item(AtspiAccessible* a) {
  AtspiLock lock;
  GError* err = nullptr;
  AccPtr app = adopt_accessible(atspi_accessible_get_application(a, &err));
  if (failed_as_absent(err, a, "application")) return nullptr;
  return app;
}

// The popup menu of the item's program that shows and holds `first` as its
// first child; none where no such popup menu shows.
std::optional<Rect> popup_holding_first(AtspiAccessible* item, AtspiAccessible* first) {
  const AccPtr app = application_of_item(item);
  if (app == nullptr) return std::nullopt;
  const auto popups = collection_matches(app->get(), {ATSPI_ROLE_POPUP_MENU}, ATSPI_STATE_SHOWING);
  if (!popups) return std::nullopt;
  const auto wanted = identity(first);
  for (const AccPtr& popup : *popups) {
    if (child_count(popup->get()) == 0) continue;
    const AccPtr held = child_at(popup->get(), 0);
    if (held != nullptr && identity(held->get()) == wanted) return extents(popup->get());
  }
  return std::nullopt;
}

// The menus whose popup menus were found in this command, by identity, and
// how far each popup lies from its menu.
struct MenuOffset {
  std::pair<std::string, std::string> menu;
  int left = 0, top = 0;
};
thread_local bool keeping = false;
thread_local std::vector<MenuOffset> kept;

// Deeper than any program nests its submenus: a chain of menus that never
// ends stops there.
constexpr int kMaxMenuDepth = 32;

// `depth`: how many menus above the item may still be read.
Rect item_in_popup_menu(AtspiAccessible* item, const Rect& reported, int depth) {
  const AccPtr menu = parent(item);
  if (depth <= 0 || menu == nullptr || role(menu->get()) != ATSPI_ROLE_MENU) return reported;
  // The bridge counts from where the menu shows: a submenu's own place is
  // reported as its menu's items are.
  std::optional<Rect> menu_place = extents(menu->get());
  if (!menu_place) return reported;
  menu_place = item_in_popup_menu(menu->get(), *menu_place, depth - 1);
  const auto moved_by = [&reported](int left, int top) {
    Rect moved = reported;
    moved.left += left;
    moved.top += top;
    return moved;
  };
  const auto menu_identity = keeping ? identity(menu->get()) : std::pair<std::string, std::string>{};
  for (const MenuOffset& k : kept) {
    if (keeping && k.menu == menu_identity) return moved_by(k.left, k.top);
  }
  const AccPtr first = child_at(menu->get(), 0);
  if (first == nullptr) return reported;
  const std::optional<Rect> first_place = extents(first->get());
  if (!first_place || !corner_inside(*first_place, *menu_place)) return reported;
  const std::optional<Rect> popup = popup_holding_first(item, first->get());
  // A toolkit that reports its items where they show has them inside the popup.
  if (!popup || corner_inside(*first_place, *popup)) return reported;
  const MenuOffset offset{menu_identity, popup->left - menu_place->left, popup->top - menu_place->top};
  if (keeping) kept.push_back(offset);
  return moved_by(offset.left, offset.top);
}

}  // namespace

Rect item_in_popup_menu(AtspiAccessible* item, const Rect& reported) {
  // Asked of menu items only: any other element costs the one read of its
  // role here.
  switch (role(item)) {
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_MENU:
      return item_in_popup_menu(item, reported, kMaxMenuDepth);
    default:
      return reported;
  }
}

void keep_menu_popups(bool keep) {
  keeping = keep;
  kept.clear();
}

}  // namespace qv::desktop::elements
