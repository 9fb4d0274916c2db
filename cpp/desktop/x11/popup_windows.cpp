#include "desktop/x11/popup_windows.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <utility>

#include "desktop/x11/display.hpp"
#include "desktop/x11/listed_windows.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_pid.hpp"

namespace qv::desktop::x11 {
namespace {

// Mapped override-redirect children of the root, bottom to top.
std::vector<Window> override_redirect_windows(Display* dpy, Window root) {
  std::vector<Window> out;
  for (const ChildWindow& c : root_children(dpy, root)) {
    if (c.attrs.override_redirect && c.attrs.map_state == IsViewable) out.push_back(c.id);
  }
  return out;
}

// What a menu, a drop-down or a combo box's list declares itself.
constexpr const char* kMenuTypes[] = {"_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                      "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_COMBO"};

}  // namespace

DeclaredType declared_type(Display* dpy, Window w) {
  const auto types = long_property(dpy, w, atom(dpy, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 1);
  if (types.empty() || types[0] == None) return DeclaredType::other;
  const Atom type = types[0];
  if (std::any_of(std::begin(kMenuTypes), std::end(kMenuTypes),
                  [&](const char* name) { return type == atom(dpy, name); })) {
    return DeclaredType::menu;
  }
  if (type == atom(dpy, "_NET_WM_WINDOW_TYPE_TOOLTIP")) return DeclaredType::tooltip;
  if (type == atom(dpy, "_NET_WM_WINDOW_TYPE_NOTIFICATION")) return DeclaredType::notification;
  return DeclaredType::other;
}

bool typed_as_popup(Display* dpy, Window w) {
  const DeclaredType type = declared_type(dpy, w);
  return type == DeclaredType::menu || type == DeclaredType::tooltip;
}

bool typed_as_menu(Display* dpy, Window w) { return declared_type(dpy, w) == DeclaredType::menu; }

bool typed_as_tooltip(Display* dpy, Window w) { return declared_type(dpy, w) == DeclaredType::tooltip; }

std::vector<PopupWindow> popup_windows(int pid) {
  if (pid <= 0) return {};
  DisplayLock lock;
  Display* dpy = lock.display();
  // Each window with the root of the screen it lies on.
  std::vector<std::pair<Window, Window>> ids;
  // Each screen's own: a program shows its popups on its windows' screen.
  for (const Window root : screen_roots(dpy)) {
    std::vector<Window> on_screen = override_redirect_windows(dpy, root);
    for (auto it = on_screen.rbegin(); it != on_screen.rend(); ++it) ids.emplace_back(*it, root);
    // In mapping order: the latest first.
    if (const auto clients = managed_windows(dpy, root, atom(dpy, "_NET_CLIENT_LIST"))) {
      for (auto it = clients->rbegin(); it != clients->rend(); ++it) {
        if (typed_as_popup(dpy, *it)) ids.emplace_back(*it, root);
      }
    }
  }

  std::vector<PopupWindow> out;
  // Asked only of the screens that show one: no round trip where none does.
  std::vector<std::pair<Window, Rect>> areas;
  for (const auto& [w, root] : ids) {
    if (window_pid(dpy, w) != pid) continue;
    auto geometry = window_geometry(dpy, w);
    if (!geometry) continue;
    auto area = std::find_if(areas.begin(), areas.end(), [&](const auto& a) { return a.first == root; });
    if (area == areas.end()) area = areas.insert(areas.end(), {root, screen_area(dpy, root)});
    const bool shows = intersect(geometry->outer, area->second).width > 0;
    out.push_back({w, *geometry, shadow_margins(w), shows});
  }
  return out;
}

}  // namespace qv::desktop::x11
