#include "desktop/elements/element.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <cmath>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/control_types.hpp"
#include "desktop/elements/frame_geometry.hpp"
#include "desktop/elements/frame_windows.hpp"
#include "desktop/elements/label_names.hpp"
#include "desktop/elements/menu_popup_items.hpp"
#include "desktop/elements/table_rows.hpp"
#include "desktop/x11/display_dpi.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::elements {

struct Element::FoundCell {
  std::mutex mutex;
  FoundWindow window;
  bool top_level = false;
  std::optional<Element> top;
};

namespace {

using elements::AccPtr;

AtspiAccessible* raw(const Element& e) { return e.accessible()->get(); }

[[noreturn]] void window_gone(WindowId xid) {
  throw core::ElementGone("window " + std::to_string(xid) + " no longer exists");
}

x11::ClientWindow client_or_gone(WindowId xid) {
  auto w = x11::client_window(xid);
  if (!w) window_gone(xid);
  return *w;
}

void ensure_window(WindowId xid) {
  if (!x11::window_exists(xid)) window_gone(xid);
}

// A property that only accessible objects have: the desktop and bare windows
// give `none` (a window once it is known to still exist).
template <typename T, typename Read>
T accessible_only(const Element& e, T none, Read read) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return none;
    case Element::Kind::Window:
      ensure_window(e.window());
      return none;
    case Element::Kind::Accessible:
      return read(raw(e));
  }
  return none;
}

Element wrap(AccPtr a) { return Element::from_accessible(std::move(a)); }

// The top-level window that the widgets below `e` share, when `e` knows it.
std::optional<Element> top_below(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return std::nullopt;
  if (e.known_top_level()) return e;
  return e.known_top();
}

Element wrap_below(AccPtr a, const std::optional<Element>& top) {
  Element e = wrap(std::move(a));
  if (top) e.know_top(*top);
  return e;
}

// Whether an accessible element is a top-level window: a handle found as
// one, or as a widget of one, needs no look at its parent.
bool top_level_accessible(const Element& e) {
  if (e.known_top_level()) return true;
  if (e.known_top()) return false;
  if (!elements::is_top_level(raw(e))) return false;
  e.know_top_level();
  return true;
}

// A frame of a desktop snapshot, with the X window matched to it there: a
// window command on an element just found needs no match of its own.
Element wrap_frame(TopLevelFrame&& f) {
  Element e = wrap(std::move(f.accessible));
  e.know_top_level();
  e.keep_found_window({f.window, f.window_pid});
  return e;
}

// The name a label among the children of `a` gives it, or a label in a
// nameless box among them that lays them out.
std::string name_from_label_child(AtspiAccessible* a, int role, bool in_box = false) {
  for (const AccPtr& c : elements::children(a)) {
    try {
      const int child_role = elements::role(c->get());
      if (names_its_parent(role, child_role)) {
        std::string n = elements::name(c->get());
        if (!n.empty()) return n;
      } else if (!in_box && lays_out_labels(child_role) && elements::name(c->get()).empty()) {
        std::string n = name_from_label_child(c->get(), role, true);
        if (!n.empty()) return n;
      }
    } catch (const core::ElementGone&) {
    }
  }
  return {};
}

bool same_element(const Element& a, const Element& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Element::Kind::Root:
      return true;
    case Element::Kind::Window:
      return a.window() == b.window();
    case Element::Kind::Accessible:
      return elements::identity(raw(a)) == elements::identity(raw(b));
  }
  return false;
}

// Siblings among the root's children, for top-level windows.
std::optional<Element> top_level_sibling(const Element& e, int step) {
  const std::vector<Element> all = children(Element::root());
  for (size_t i = 0; i < all.size(); ++i) {
    bool same = false;
    try {
      same = same_element(all[i], e);
    } catch (const core::ElementGone&) {
    }
    if (!same) continue;
    const auto j = static_cast<std::ptrdiff_t>(i) + step;
    if (j < 0 || j >= static_cast<std::ptrdiff_t>(all.size())) return std::nullopt;
    return all[static_cast<size_t>(j)];
  }
  return std::nullopt;
}

std::optional<Element> widget_sibling(const Element& e, int step) {
  AtspiLock lock;
  AtspiAccessible* a = raw(e);
  AccPtr p = elements::parent(a);
  if (p == nullptr) return std::nullopt;
  const int index = elements::index_in_parent(a) + step;
  if (index < 0 || index >= elements::child_count(p->get())) return std::nullopt;
  AccPtr s = elements::child_at(p->get(), index);
  if (s == nullptr) return std::nullopt;
  return wrap_below(std::move(s), e.known_top());
}

std::optional<Element> sibling(const Element& e, int step) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return std::nullopt;
    case Element::Kind::Window:
      ensure_window(e.window());
      return top_level_sibling(e, step);
    case Element::Kind::Accessible:
      if (top_level_accessible(e)) return top_level_sibling(e, step);
      return widget_sibling(e, step);
  }
  return std::nullopt;
}

// The X window of a top-level accessible, matched once per element and kept
// while it is the window matched.
WindowId frame_window(const Element& top) {
  if (const auto kept = top.found_window(); x11::still_window_of(kept.id, kept.pid)) {
    return kept.id;
  }
  const FrameWindow found = window_of_frame(*top.accessible());
  top.keep_found_window({found.window, found.pid});
  return found.window;
}

struct WindowPlace {
  WindowId window = 0;
  x11::WindowGeometry geometry;
};

// The window kept for a top-level accessible and where it lies, while it is
// still the window kept: reading its geometry tells as well whether it
// exists.
std::optional<WindowPlace> kept_window_place(const Element& top) {
  if (const auto kept = top.found_window(); kept.id != 0) {
    auto g = x11::window_geometry(kept.id);
    if (g && x11::window_process(kept.id) == kept.pid) return WindowPlace{kept.id, *g};
  }
  return std::nullopt;
}

// The X window of a top-level accessible and where it lies.
std::optional<WindowPlace> frame_window_place(const Element& top) {
  if (auto kept = kept_window_place(top)) return kept;
  const WindowId xid = frame_window(top);
  if (xid == 0) return std::nullopt;
  auto g = x11::window_geometry(xid);
  if (!g) return std::nullopt;
  return WindowPlace{xid, *g};
}

// An accessible and its role, read on a walk up the tree.
struct Ancestor {
  static constexpr int kUnread = -1;
  AccPtr accessible;
  int role = kUnread;
};

// The element and its ancestors up to its top-level window: the element
// first, the window last. The walk reads only the parents; roles are read
// where they are asked.
std::vector<Ancestor> ancestry(const Element& e) {
  AtspiLock lock;
  std::vector<Ancestor> chain{{e.accessible()}};
  for (int depth = 0; depth < kMaxAncestors; ++depth) {
    AccPtr p = elements::parent(chain.back().accessible->get());
    if (p == nullptr || elements::is_application_node(p->get())) return chain;
    chain.push_back({std::move(p)});
  }
  throw core::Error("top level: the parent chain of the element does not end");
}

// The top-level window at the end of an ancestry: the handle `e` knows, or
// `e` itself when it is the window (with what it has learnt: its X window);
// else a new one, which `e` keeps.
Element top_of(const Element& e, const std::vector<Ancestor>& chain) {
  if (chain.size() == 1) {
    e.know_top_level();
    return e;
  }
  if (auto known = e.known_top()) return *known;
  Element top = wrap(chain.back().accessible);
  top.know_top_level();
  e.know_top(top);
  return top;
}

// The top-level window of an accessible element.
Element top_of(const Element& e) {
  if (e.known_top_level()) return e;
  if (auto known = e.known_top()) return *known;
  return top_of(e, ancestry(e));
}

// A menu, tooltip or popover: what toolkits show in an X window of its own.
bool popup_like(const Ancestor& a) {
  const int role = a.role == Ancestor::kUnread ? elements::role(a.accessible->get()) : a.role;
  return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU || role == ATSPI_ROLE_TOOL_TIP ||
         elements::on_popup_layer(a.accessible->get());
}

// Where a top-level frame's X window is, and where its toolkit's extents
// inside the frame (whose own extents are `frame`) lie on the screen: no
// placement when they are the screen's pixels already or the frame has no X
// window. `screen`: the toolkit is known to report screen coordinates.
struct FramePlace {
  WindowId window = 0;
  std::optional<Placement> placement;
  // How far a placed rectangle may be off: a scaled toolkit rounds each
  // position to its own logical pixels.
  int slack() const { return placement ? static_cast<int>(std::ceil(placement->scale)) - 1 : 0; }
  // The frame showed that its toolkit counts in screen coordinates.
  bool screen = false;
};

// A top-level frame that no window of the window manager shows: a menu that
// a program pops up on its own, which GTK 3 lists among its top-level
// windows. It shows in one of the program's popup windows, the one that the
// frame is at some scale, which the frame's handle keeps from then on.
std::optional<WindowPlace> popup_showing(const Element& top, const Rect& frame,
                                         const std::vector<double>& display) {
  const int pid = elements::process_id(raw(top));
  for (const x11::PopupWindow& w : x11::popup_windows(pid)) {
    if (window_placement(frame, w.geometry, display)) {
      top.keep_found_window({w.id, pid});
      return WindowPlace{w.id, w.geometry};
    }
  }
  return std::nullopt;
}

// The placement of a frame in a popup window that shows it; none where it
// is the window's own rectangle.
std::optional<Placement> placement_in(const Rect& frame, const WindowPlace& popup,
                                      const std::vector<double>& display) {
  auto p = window_placement(frame, popup.geometry, display);
  if (p && p->scale == 1 && p->from_left == p->to_left && p->from_top == p->to_top) return {};
  return p;
}

// A toolkit that reports screen coordinates and, as its frame, the window
// manager's whole frame window, invisible borders included (GTK 3 under
// mutter): the frame is that window at a scale. Asked of the server only for
// a frame that is neither of its window's rectangles at scale 1.
std::optional<Placement> placement_in_manager_frame(const Rect& frame, const WindowPlace& window, bool screen,
                                                    const std::vector<double>& display) {
  if (!may_report_manager_frame(frame, window.geometry)) return std::nullopt;
  const auto area = x11::manager_frame_area(window.window);
  if (!area || *area == window.geometry.outer) return std::nullopt;
  return frame_placement(frame, x11::WindowGeometry{*area, window.geometry.client}, {}, screen, display);
}

FramePlace frame_place(const Element& top, const Rect& frame, bool screen) {
  // A toolkit that reports screen coordinates needs its window only for the
  // scale, which the frame must confirm: the window kept by the handle, or
  // remembered for the frame on any grounds, saves matching the desktop
  // again for every widget.
  std::optional<WindowPlace> window;
  if (screen) {
    window = kept_window_place(top);
    if (!window) {
      if (const WindowId w = remembered_window_of_frame(*top.accessible()).window) {
        if (auto g = x11::window_geometry(w)) window = WindowPlace{w, *g};
      }
    }
  } else {
    window = frame_window_place(top);
  }
  // The scales a toolkit may take from the display's dots per inch.
  const std::vector<double> display = x11::dpi_scales();
  if (window) {
    const bool told = !screen && is_manager_frame(frame, window->geometry);
    screen = screen || told;
    // Only a window-relative toolkit's frame needs the shadow.
    const x11::Margins shadow = screen || shows_screen_coordinates(frame)
                                    ? x11::Margins{}
                                    : x11::shadow_margins(window->window);
    auto placement = frame_placement(frame, window->geometry, shadow, screen, display);
    if (!placement && (screen || shows_screen_coordinates(frame))) {
      placement = placement_in_manager_frame(frame, *window, screen, display);
    }
    // A frame that is not its window at any scale is no frame of that window.
    if (placement || !screen || window_placement(frame, window->geometry, display)) {
      return {window->window, std::move(placement), told};
    }
  }
  if (screen) {
    if (const auto popup = popup_showing(top, frame, display)) {
      return {popup->window, placement_in(frame, *popup, display)};
    }
  }
  return {window ? window->window : 0, std::nullopt};
}

// A widget inside a menu or popover of a program with popup windows shown:
// the popup window that shows it. A toolkit that reports screen coordinates
// puts it inside that window, placed as its top-level's widgets are
// (`placed`); a window-relative one reports a popover where its parent
// widget lies, so the popover is told by its size (the nearest to where its
// parent lies among windows of one size), or by where it ends in its window
// counted from its parent's corner, and its widgets are placed from its
// window.
std::optional<Shown> place_in_popup(const Element& e, const Rect& reported, bool screen,
                                    const Rect& placed, const FramePlace& top) {
  const std::vector<x11::PopupWindow> popups =
      x11::popup_windows(elements::process_id(raw(e)));
  if (popups.empty()) return std::nullopt;
  const std::vector<Ancestor> chain = ancestry(e);
  // The top-level window itself is no popup.
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    if (!popup_like(chain[i])) continue;
    if (screen) {
      if (const auto k = popup_holding(placed, popups, top.slack())) {
        return Shown{placed, popups[*k].id};
      }
      return std::nullopt;
    }
    const std::optional<Rect> surface = elements::extents(chain[i].accessible->get());
    if (!surface) continue;
    const Rect near = top.placement ? place(*surface, *top.placement) : *surface;
    const std::vector<size_t> sized = popups_sized_as(*surface, popups);
    if (!sized.empty()) {
      const size_t k = sized.size() > 1 ? nearest_popup(sized, near, popups) : sized.front();
      return Shown{place(reported, surface_placement(*surface, popups[k].geometry, popups[k].shadow)),
                   popups[k].id};
    }
    // The widget that the popover belongs to: GTK 4 counts the popover's
    // place in its own window from that widget's corner.
    const std::optional<Rect> owner = elements::extents(chain[i + 1].accessible->get());
    if (!owner) continue;
    const std::vector<size_t> ending = popups_ending_as(*surface, *owner, popups);
    if (ending.empty()) continue;
    const size_t k = ending.size() > 1 ? nearest_popup(ending, near, popups) : ending.front();
    return Shown{place(reported, surface_corner_placement(popups[k], *owner)), popups[k].id};
  }
  return std::nullopt;
}

// What a top-level's frame reports of itself, whether its toolkit reports
// screen coordinates, and where the frame lies.
struct TopPlace {
  std::pair<std::string, std::string> frame;  // the frame's identity
  Rect extents;
  bool screen = false;
  FramePlace place;
};

// What a top-level frame reports of itself. Swing's bridge reports no
// extents for a frame, but its root pane, its first child, where the
// frame's content shows: that tells in which coordinates the toolkit counts
// (without it, the list of a combo box in a window of its own would be
// placed as a window-relative popover, from the invoker's place that the
// bridge reports for the popup).
Rect frame_extents(const Element& top) {
  if (auto own = elements::extents(raw(top))) return *own;
  if (elements::child_count(raw(top)) > 0) {
    if (const AccPtr content = elements::child_at(raw(top), 0)) {
      if (auto r = elements::extents(content->get()); r && r->width > 0 && r->height > 0) return *r;
    }
  }
  return {};
}

TopPlace read_top_place(const Element& top, const std::string& bus) {
  TopPlace t{elements::identity(raw(top)), frame_extents(top), reports_screen_coordinates(bus), {}};
  if (!t.screen && shows_screen_coordinates(t.extents)) {
    remember_screen_coordinates(bus);
    t.screen = true;
  }
  t.place = frame_place(top, t.extents, t.screen);
  if (!t.screen && t.place.screen) {
    remember_screen_coordinates(bus);
    t.screen = true;
  }
  return t;
}

// The top-level places read for the command that runs on this thread.
thread_local int command_depth = 0;
thread_local std::vector<TopPlace> command_places;

// The place of a widget's top-level, `bus` its program's: read once per
// command, for every rectangle of that window it asks for.
TopPlace top_place(const Element& top, const std::string& bus) {
  if (command_depth == 0) return read_top_place(top, bus);
  const auto frame = elements::identity(raw(top));
  for (const TopPlace& t : command_places) {
    if (t.frame == frame) return t;
  }
  command_places.push_back(read_top_place(top, bus));
  return command_places.back();
}

// Where a widget lies: its toolkit's extents, placed on the screen from its
// top-level's X window when the toolkit counts them from its own window (or
// from a popover's) or in logical pixels of a scaled screen; and the X
// window that shows it: the popup window it is in, else its top-level's. For
// a toolkit that reports screen coordinates the popup windows are looked for
// only when `want_window` asks (the window is the top-level's otherwise).
Shown place_widget(const Element& e, bool want_window) {
  std::optional<Rect> reported = elements::extents(raw(e));
  if (!reported) return {};
  reported = item_in_popup_menu(raw(e), *reported);
  // The frame tells the scale too, so every widget needs it.
  const TopPlace top = top_place(top_of(e), elements::identity(raw(e)).first);
  const Rect placed = top.place.placement ? place(*reported, *top.place.placement) : *reported;
  if (top.screen && !want_window) return {placed, top.place.window};
  if (auto shown = place_in_popup(e, *reported, top.screen, placed, top.place)) return *shown;
  return {placed, top.place.window};
}

// Where a top-level window lies and the X window that shows it: its X
// window's outer rectangle, which moves and resizes place, whatever its
// toolkit reports of itself; for a frame that no window of the window
// manager shows, the popup window that shows it; else what the toolkit
// reports.
Shown top_level_shown(const Element& e) {
  if (const auto window = frame_window_place(e)) return {window->geometry.outer, window->window};
  const std::optional<Rect> frame = elements::extents(raw(e));
  if (!frame) return {};
  if (const auto popup = popup_showing(e, *frame, x11::dpi_scales())) {
    return {popup->geometry.outer, popup->window};
  }
  return {*frame};
}

}  // namespace

// --- construction ---------------------------------------------------------------

Element Element::root() { return Element(); }

Element Element::from_accessible(std::shared_ptr<const AccessibleRef> acc) {
  if (acc == nullptr || acc->get() == nullptr) {
    throw core::InvalidArgument("an element needs an accessible object");
  }
  Element e;
  e.kind_ = Kind::Accessible;
  e.acc_ = std::move(acc);
  e.found_ = std::make_shared<FoundCell>();
  return e;
}

Element::FoundWindow Element::found_window() const {
  if (!found_) return {};
  std::lock_guard<std::mutex> guard(found_->mutex);
  return found_->window;
}

void Element::keep_found_window(FoundWindow w) const {
  if (!found_) return;
  std::lock_guard<std::mutex> guard(found_->mutex);
  found_->window = w;
}

bool Element::known_top_level() const {
  if (!found_) return false;
  std::lock_guard<std::mutex> guard(found_->mutex);
  return found_->top_level;
}

void Element::know_top_level() const {
  if (!found_) return;
  std::lock_guard<std::mutex> guard(found_->mutex);
  found_->top_level = true;
}

std::optional<Element> Element::known_top() const {
  if (!found_) return std::nullopt;
  std::lock_guard<std::mutex> guard(found_->mutex);
  return found_->top;
}

void Element::know_top(const Element& top) const {
  if (!found_ || top.found_ == found_) return;
  std::lock_guard<std::mutex> guard(found_->mutex);
  found_->top = top;
}

Element Element::from_window(WindowId xid) {
  if (xid == 0) throw core::InvalidArgument("an element needs a window id");
  Element e;
  e.kind_ = Kind::Window;
  e.xid_ = xid;
  return e;
}

Element Element::from_unread_window(WindowId xid) {
  Element e = from_window(xid);
  e.unread_ = true;
  return e;
}

// --- identity and tree ------------------------------------------------------------

std::vector<std::string> runtime_id(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return {"desktop"};
    case Element::Kind::Window:
      ensure_window(e.window());
      return {"x11", std::to_string(e.window())};
    case Element::Kind::Accessible: {
      elements::ensure_alive(raw(e));
      auto [bus, path] = elements::identity(raw(e));
      if (auto cell = remade_tree_cell(raw(e))) {
        return {"atspi", bus, cell->tree_path, std::to_string(cell->index)};
      }
      return {"atspi", bus, path};
    }
  }
  return {};
}

bool is_alive(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return true;
    case Element::Kind::Window:
      return x11::window_exists(e.window());
    case Element::Kind::Accessible:
      return elements::alive(raw(e));
  }
  return false;
}

namespace {

// A window's frame where its program has one for it now (with_frame_now);
// a window held bare stays as it is while its program does not answer, an
// unread one raises as with_elements_read does.
Element frame_if_answered(const Element& e) {
  if (e.elements_unread()) return with_frame_now(e);
  try {
    return with_frame_now(e);
  } catch (const core::Timeout&) {
    return e;
  }
}

}  // namespace

std::vector<Element> children(const Element& e) {
  if (auto all = walkable_children(e)) return std::move(*all);
  // Only an accessible reports too many: the element, or an unread window's
  // frame.
  const Element view = with_elements_read(e);
  std::vector<Element> out;
  if (view.kind() != Element::Kind::Accessible) return out;
  const auto top = top_below(view);
  for (auto& c : elements::children(raw(view))) out.push_back(wrap_below(std::move(c), top));
  return out;
}

std::vector<ListedChild> desktop_children() {
  DesktopTopLevels tops = desktop_top_levels();
  std::vector<ListedChild> out;
  for (auto& f : tops.frames) {
    std::optional<KnownFacts> known = std::move(f.listed);
    out.push_back({wrap_frame(std::move(f)), std::move(known)});
  }
  for (const auto& w : tops.bare_windows) out.push_back({Element::from_window(w.id), std::nullopt});
  for (const auto& w : tops.unread_windows) out.push_back({Element::from_unread_window(w.id), std::nullopt});
  return out;
}

std::optional<std::vector<Element>> walkable_children(const Element& e) {
  std::vector<Element> out;
  switch (e.kind()) {
    case Element::Kind::Root:
      for (auto& c : desktop_children()) out.push_back(std::move(c.element));
      break;
    case Element::Kind::Window:
      ensure_window(e.window());
      // A window held bare may have a frame by now (a program that maps its
      // window before it exports its widgets): a handle found early would
      // otherwise show no children for its whole life.
      if (const Element frame = frame_if_answered(e); frame.kind() == Element::Kind::Accessible) {
        return walkable_children(frame);
      }
      break;
    case Element::Kind::Accessible: {
      auto all = elements::walkable_children(raw(e));
      if (!all) return std::nullopt;
      const auto top = top_below(e);
      for (auto& c : *all) out.push_back(wrap_below(std::move(c), top));
      break;
    }
  }
  return out;
}

Element element_below(const Element& ancestor, std::shared_ptr<const AccessibleRef> acc) {
  return wrap_below(std::move(acc), top_below(ancestor));
}

std::optional<Element> parent(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return std::nullopt;
    case Element::Kind::Window:
      ensure_window(e.window());
      return Element::root();
    case Element::Kind::Accessible: {
      AtspiLock lock;
      AccPtr p = elements::parent(raw(e));
      if (p == nullptr || elements::is_application_node(p->get())) return Element::root();
      // A widget's parent is its window, or another widget of that window.
      const auto top = e.known_top();
      if (top && elements::identity(p->get()) == elements::identity(raw(*top))) return *top;
      return wrap_below(std::move(p), top);
    }
  }
  return std::nullopt;
}

std::optional<Element> first_child(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) {
    std::vector<Element> all = children(e);
    if (all.empty()) return std::nullopt;
    return all.front();
  }
  AtspiLock lock;
  for (int i = 0, n = elements::child_count(raw(e)); i < n; ++i) {
    if (AccPtr c = elements::child_at(raw(e), i)) return wrap_below(std::move(c), top_below(e));
  }
  return std::nullopt;
}

std::optional<Element> last_child(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) {
    std::vector<Element> all = children(e);
    if (all.empty()) return std::nullopt;
    return all.back();
  }
  AtspiLock lock;
  for (int i = elements::child_count(raw(e)) - 1; i >= 0; --i) {
    if (AccPtr c = elements::child_at(raw(e), i)) return wrap_below(std::move(c), top_below(e));
  }
  return std::nullopt;
}

std::optional<Element> next_sibling(const Element& e) { return sibling(e, +1); }
std::optional<Element> previous_sibling(const Element& e) { return sibling(e, -1); }

Element with_elements_read(const Element& e) {
  return e.elements_unread() ? with_frame_now(e) : e;
}

Element with_frame_now(const Element& e) {
  if (e.kind() != Element::Kind::Window) return e;
  if (auto frame = frame_of_unread_window(e.window())) return wrap_frame(std::move(*frame));
  return e;
}

std::optional<Element> top_level(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return std::nullopt;
    case Element::Kind::Window:
      ensure_window(e.window());
      return e;
    case Element::Kind::Accessible:
      // A window known already asks nothing of the element: whether it is
      // still there is asked all the same.
      if (!e.known_top_level() && e.known_top()) elements::ensure_alive(raw(e));
      return top_of(e);
  }
  return std::nullopt;
}

WindowId top_window(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return 0;
    case Element::Kind::Window:
      return e.window();
    case Element::Kind::Accessible: {
      const std::optional<Element> top = top_level(e);
      return top ? native_window_handle(*top) : 0;
    }
  }
  return 0;
}

bool is_top_level(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return false;
    case Element::Kind::Window:
      ensure_window(e.window());
      return true;
    case Element::Kind::Accessible:
      return top_level_accessible(e);
  }
  return false;
}

// --- properties ---------------------------------------------------------------------

std::string control_type(const Element& e) { return control_type_at(e, Place{}); }

std::string control_type_at(const Element& e, const Place& place) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return "PaneControl";
    case Element::Kind::Window:
      ensure_window(e.window());
      return "WindowControl";
    case Element::Kind::Accessible: {
      AtspiLock lock;
      const int r = place.known ? place.known->role : elements::role(raw(e));
      // Only menus, menu items and roles of no specific type take their type
      // from where they sit.
      const bool menu_item = is_menu_item_role(r);
      const bool generic = is_generic_role(r);
      if (!type_depends_on_parent(r) && !generic) {
        return control_type_of_role(r, ATSPI_ROLE_INVALID);
      }
      // A role of no specific type only asks whether its parent holds
      // windows, which the desktop root does and nothing inside a window does.
      if (generic && (place.inside_window || e.known_top())) {
        return control_type_of_role(r, ATSPI_ROLE_INVALID);
      }
      if (generic && place.parent != nullptr) {
        const bool top = place.parent->kind() == Element::Kind::Root;
        return control_type_of_role(r, top ? ATSPI_ROLE_APPLICATION : ATSPI_ROLE_INVALID);
      }
      AccPtr p;
      int parent_role = ATSPI_ROLE_INVALID;
      if (place.parent == nullptr) {
        p = elements::parent(raw(e));
      } else if (place.parent->kind() == Element::Kind::Accessible) {
        p = place.parent->accessible();
      } else if (place.parent->kind() == Element::Kind::Root) {
        parent_role = ATSPI_ROLE_APPLICATION;
      }
      if (p != nullptr) parent_role = elements::role(p->get());
      int grandparent_role = ATSPI_ROLE_INVALID;
      if (menu_item && parent_role == ATSPI_ROLE_MENU) {
        if (AccPtr g = elements::parent(p->get())) grandparent_role = elements::role(g->get());
      }
      return control_type_of_role(r, parent_role, grandparent_role);
    }
  }
  return "CustomControl";
}

std::string name(const Element& e) { return name_at(e, Place{}); }

std::string name_at(const Element& e, const Place& place) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return "Desktop";
    case Element::Kind::Window:
      return client_or_gone(e.window()).title;
    case Element::Kind::Accessible: {
      {
        AtspiLock lock;
        std::string n = place.known ? place.known->name : elements::name(raw(e));
        if (!n.empty()) return n;
        const int role = place.known ? place.known->role : elements::role(raw(e));
        if (named_by_label_child(role)) return name_from_label_child(raw(e), role);
        if (named_by_its_label(role)) return field_name_of_label(labelling_name(raw(e)));
      }
      // A window without an accessible name goes by the name it had while
      // shown, else by its X window's title, so that a script finds it as it
      // found it before: Qt names a minimised window by its icon text, which
      // is mostly empty. The X side is asked only here, with the AT-SPI lock
      // released.
      std::string title = top_level_title_at(e, place);
      if (title.empty()) return title;
      std::string had = name_while_titled(*e.accessible(), title);
      return had.empty() ? title : had;
    }
  }
  return {};
}

std::string top_level_title_at(const Element& e, const Place& place) {
  if (e.kind() == Element::Kind::Window) return client_or_gone(e.window()).title;
  if (e.kind() != Element::Kind::Accessible) return {};
  const bool top = place.inside_window ? false
                   : place.parent      ? place.parent->kind() == Element::Kind::Root
                                       : elements::is_top_level(raw(e));
  if (!top) return {};
  return x11::window_title(frame_window(e));
}

std::string class_name(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return {};
    case Element::Kind::Window:
      return client_or_gone(e.window()).wm_class;
    case Element::Kind::Accessible: {
      if (auto cls = elements::attribute(raw(e), "class"); cls && !cls->empty()) return *cls;
      if (top_level_accessible(e)) {
        if (const WindowId xid = frame_window(e)) {
          if (auto w = x11::client_window(xid); w && !w->wm_class.empty()) return w->wm_class;
        }
      }
      return elements::role_name(raw(e));
    }
  }
  return {};
}

std::string automation_id(const Element& e) {
  return accessible_only(e, std::string(),
                         [](AtspiAccessible* a) { return elements::accessible_id(a); });
}

std::string description(const Element& e) {
  return accessible_only(e, std::string(),
                         [](AtspiAccessible* a) { return elements::description(a); });
}

bool is_password(const Element& e) {
  return accessible_only(e, false, [](AtspiAccessible* a) {
    return elements::role(a) == ATSPI_ROLE_PASSWORD_TEXT;
  });
}

int process_id(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return 0;
    case Element::Kind::Window:
      return client_or_gone(e.window()).pid;
    case Element::Kind::Accessible:
      return elements::process_id(raw(e));
  }
  return 0;
}

Rect bounding_rectangle(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root: {
      const x11::ScreenSize s = x11::screen_size();
      return Rect{0, 0, s.width, s.height};
    }
    case Element::Kind::Window:
      return client_or_gone(e.window()).rect;
    case Element::Kind::Accessible:
      if (top_level_accessible(e)) return top_level_shown(e).rect;
      return place_widget(e, false).rect;
  }
  return {};
}

WindowId native_window_handle(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return x11::root_window();
    case Element::Kind::Window:
      ensure_window(e.window());
      return e.window();
    case Element::Kind::Accessible:
      if (!top_level_accessible(e)) return 0;
      return frame_window(e);
  }
  return 0;
}

Shown shown_in_window(const Element& e) {
  switch (e.kind()) {
    case Element::Kind::Root:
      return {bounding_rectangle(e)};
    case Element::Kind::Window:
      return {client_or_gone(e.window()).rect, e.window()};
    case Element::Kind::Accessible:
      if (top_level_accessible(e)) return top_level_shown(e);
      return place_widget(e, true);
  }
  return {};
}

// --- one command's reads ----------------------------------------------------------------

void begin_command_reads() {
  if (command_depth++ == 0) keep_menu_popups(true);
}

void end_command_reads() {
  if (command_depth > 0 && --command_depth == 0) {
    command_places.clear();
    keep_menu_popups(false);
  }
}

// --- from the window system -------------------------------------------------------------

WindowId foreground_window() { return x11::active_window(); }

std::optional<Element> element_from_window(WindowId xid) {
  if (xid == 0) return std::nullopt;
  const auto shown_in = [xid](DesktopTopLevels& tops) -> std::optional<Element> {
    for (auto& f : tops.frames) {
      if (f.window == xid) return wrap_frame(std::move(f));
    }
    for (const auto& w : tops.bare_windows) {
      if (w.id == xid) return Element::from_window(xid);
    }
    for (const auto& w : tops.unread_windows) {
      if (w.id == xid) return Element::from_unread_window(xid);
    }
    return std::nullopt;
  };
  DesktopTopLevels tops = desktop_top_levels();
  if (auto found = shown_in(tops)) return found;
  // A window that is there but not among them: a new one, maybe, that the
  // window manager has yet to list. The window manager's own windows (the
  // input focus rests on one when no client has it) are never listed.
  if (x11::may_be_managed(xid) && retake_once_listed(tops)) return shown_in(tops);
  return std::nullopt;
}

}  // namespace qv::desktop::elements
