#pragma once
// The desktop element model that the Python UI Automation layer stands on.
//
// The tree mirrors what scripts expect of a desktop: one root (the desktop),
// whose children are the top-level windows of every application, and below
// each window the accessible widgets of its toolkit. AT-SPI puts an
// "application" node between the desktop and its windows; we skip it, so a
// window's parent is the desktop root. A top-level X window that no AT-SPI
// application exports (a Tk window, an xterm) is still an element: it has a
// name, a rectangle and the window actions, and no children.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/rect.hpp"

namespace qv::desktop::elements {

class AccessibleRef;  // RAII reference to an AtspiAccessible (atspi_session.hpp)

class Element {
 public:
  enum class Kind { Root, Accessible, Window };

  static Element root();
  static Element from_accessible(std::shared_ptr<const AccessibleRef> acc);
  static Element from_window(WindowId xid);
  // A top-level X window whose program is on the accessibility bus and did
  // not answer when the windows were listed: what X knows of it stands for
  // it, and what it holds is asked of its program when something below it
  // is wanted (with_elements_read).
  static Element from_unread_window(WindowId xid);

  Kind kind() const { return kind_; }
  // Only for Kind::Window: made by from_unread_window.
  bool elements_unread() const { return unread_; }
  // Only for Kind::Accessible.
  const std::shared_ptr<const AccessibleRef>& accessible() const { return acc_; }
  // Only for Kind::Window (for accessible frames see native_window_handle()).
  WindowId window() const { return xid_; }

  // The X window found for a top-level accessible (id 0 until one is) and
  // its process when found, shared by every copy of this handle: the window
  // list is matched once per element, and the process tells the window from
  // a later one that took its id.
  struct FoundWindow {
    WindowId id = 0;
    int pid = 0;
  };
  FoundWindow found_window() const;
  void keep_found_window(FoundWindow w) const;
  // Whether this accessible is known to be a top-level window (found as one,
  // or reached as the end of a walk up the tree), which saves asking for its
  // parent; false when not known either way.
  bool known_top_level() const;
  void know_top_level() const;
  // The top-level window that holds this widget, when known: handed down by
  // whoever reached the widget from it or from another widget of it (a
  // search, a child, a sibling or a parent), or found by a walk up the tree.
  // Every rectangle of a widget needs its window's scale, and asking the
  // parents of each widget in turn for it costs a round trip a level.
  std::optional<Element> known_top() const;
  void know_top(const Element& top) const;

 private:
  struct FoundCell;  // element.cpp

  Kind kind_ = Kind::Root;
  std::shared_ptr<const AccessibleRef> acc_;
  WindowId xid_ = 0;
  bool unread_ = false;
  std::shared_ptr<FoundCell> found_;
};

// What the caller read of the element a moment ago, with its siblings: the
// desktop's listing reads the role and name of every frame, which a search
// from the desktop would read again one frame at a time.
struct KnownFacts {
  int role = 0;  // AtspiRole
  std::string name;
};

// --- identity and tree -------------------------------------------------------
// Every function below raises core::ElementGone when the element has vanished.

// Equal for two handles of one element: ["desktop"], ["x11", xid] or
// ["atspi", bus name, object path].
std::vector<std::string> runtime_id(const Element& e);
bool is_alive(const Element& e);

std::vector<Element> children(const Element& e);
// The same where a walk reads them all; none where `e` reports more than
// anyone could walk (a spreadsheet's table: children() answers those it
// shows, shown_children.hpp).
std::optional<std::vector<Element>> walkable_children(const Element& e);
// The desktop's children, each with what the listing read of it where it is
// an accessible frame.
struct ListedChild {
  Element element;
  std::optional<KnownFacts> known;
};
std::vector<ListedChild> desktop_children();
// The element of `acc`, found below `ancestor` (an accessible): the two share
// a top-level window, which the new handle learns when `ancestor` knows it.
Element element_below(const Element& ancestor, std::shared_ptr<const AccessibleRef> acc);
std::optional<Element> parent(const Element& e);  // none for the root
std::optional<Element> first_child(const Element& e);
std::optional<Element> last_child(const Element& e);
std::optional<Element> next_sibling(const Element& e);
std::optional<Element> previous_sibling(const Element& e);
// What is below an unread window is its program's frame for it, asked of
// the program with the wait in force (the window itself where the program
// now answers and shows none there); any other element stands for itself.
// core::Timeout, naming the window and its process, while the program does
// not answer.
Element with_elements_read(const Element& e);
// The same for a window held bare as well (no frame matched it when it was
// found: GTK 4 exports its tree seconds after its window maps, a program at
// work on its widgets later still): its program's frame for it where one
// matches now, else the window.
Element with_frame_now(const Element& e);
// The window that holds the element (the element itself for a window);
// none for the root.
std::optional<Element> top_level(const Element& e);
bool is_top_level(const Element& e);
// The X window of the element's top-level window (the window itself for a
// window); 0 for the desktop and where no X window matches.
WindowId top_window(const Element& e);

// --- properties --------------------------------------------------------------
// The control type name of the UI Automation vocabulary ("ButtonControl",
// "WindowControl", ...); see control_types.hpp for the mapping from roles.
std::string control_type(const Element& e);

// What a caller going down the tree knows of where an element sits. A
// container's type depends on whether it is a window, which otherwise takes
// two reads of its parent: a search asks the type of every element it meets.
struct Place {
  const Element* parent = nullptr;  // the element's parent, when the caller holds it
  bool inside_window = false;       // below a top-level window, never one itself
  const KnownFacts* known = nullptr;
};
std::string control_type_at(const Element& e, const Place& place);
// The accessible name; for a list row or cell named by a label inside, that
// label's; for a top-level window without an accessible name, the title of
// its X window.
std::string name(const Element& e);
std::string name_at(const Element& e, const Place& place);
// The title of a top-level window's X window ("" for any other element and
// where no X window matches). It may differ from the accessible name (KDE's
// programs add their own name to the title bar), and searches by name match
// either.
std::string top_level_title_at(const Element& e, const Place& place);
// The toolkit's class attribute when it exports one, the WM_CLASS class of a
// top-level window, otherwise the AT-SPI role name ("push button").
std::string class_name(const Element& e);
std::string automation_id(const Element& e);  // AT-SPI accessible id, or ""
std::string description(const Element& e);
// A text entry that hides what is typed (AT-SPI role "password text").
bool is_password(const Element& e);
int process_id(const Element& e);
Rect bounding_rectangle(const Element& e);  // screen coordinates
// The X11 window id of a top-level window (root window for the desktop), 0
// for a widget.
WindowId native_window_handle(const Element& e);
// Where the element lies (bounding_rectangle) and the X window whose pixels
// show it: for a widget inside a menu or popover that its program shows in a
// window of its own, that window; else its top-level's window. The window is
// 0 for the desktop and where no window matches.
struct Shown {
  Rect rect;
  WindowId window = 0;
};
Shown shown_in_window(const Element& e);

// --- one command's reads ------------------------------------------------------
// While a command runs on the calling thread (from begin_command_reads to
// the matching end_command_reads; they nest), the place of each top-level
// window that its widgets' rectangles need (what its frame reports, its X
// window and its scale) is read once for all of them: a rectangle relative
// to its parent's reads two. The next command reads it anew.
void begin_command_reads();
void end_command_reads();

// --- from the window system ---------------------------------------------------
WindowId foreground_window();  // _NET_ACTIVE_WINDOW, 0 when none
// The element of a top-level X window: its AT-SPI frame when one matches,
// else the bare window, or the unread window while its program does not
// answer. None when the id is not a live client window.
std::optional<Element> element_from_window(WindowId xid);

}  // namespace qv::desktop::elements
