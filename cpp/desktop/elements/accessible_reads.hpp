#pragma once
// Reads of one AT-SPI object, shared by the element, search and pattern
// code. Each takes the AT-SPI lock itself. Errors come out as
// core::ElementGone / core::Error (throw_if_error).
//
// libatspi answers some failed calls with an empty value and no error (a
// name of "", a child count of -1) while it has not yet noticed that the
// application left the bus; the readers below confirm such doubtful answers
// with ensure_alive() so that a vanished object reads as gone, not as empty.
#include <atspi/atspi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

using AccPtr = std::shared_ptr<const AccessibleRef>;

// False when the object or its application went away (DEFUNCT state, or the
// application's connection dropped); true for an object whose program is too
// busy to answer, told within kMinReplyWait.
bool alive(AtspiAccessible* a);
// Throws core::ElementGone for an object that went away, core::Timeout for
// one whose program does not answer. `after` names a read that came back
// empty, which libatspi also answers for a program that did not answer in
// time: that read has waited already, so the check waits only as long as a
// program that answers at all takes, and a silent program's error names it.
void ensure_alive(AtspiAccessible* a, const char* after = nullptr);
// Whether the program of `a` is still on the accessibility bus. Asks the bus
// daemon, never the program, which may be too busy to answer.
bool program_on_bus(AtspiAccessible* a);

// For a call whose failure on a live object means "it has none" (a property
// or method the toolkit does not implement): frees `err` and answers true
// when there was an error and the object is still there; raises
// core::ElementGone when it has gone; answers false without an error.
bool failed_as_absent(GError* err, AtspiAccessible* a, const char* what);

// Within a CommandRoles scope, read once per object (command_roles.hpp).
int role(AtspiAccessible* a);
// The role that the calling thread's engine call read of `a` already
// (command_roles.hpp), asking nothing; none where it read none.
std::optional<int> role_read(AtspiAccessible* a);
// `role`, read of `a` by an earlier engine call of the same command (an aim
// before the click that takes it), kept for the calling thread's call.
void keep_role_read(AtspiAccessible* a, int role);
std::string role_name(AtspiAccessible* a);
std::string name(AtspiAccessible* a);
std::string description(AtspiAccessible* a);
// The name of the first label that says it labels `a` (a relation of
// `a`'s: GTK's entry and its "Name:" beside it); "" for none.
std::string labelling_name(AtspiAccessible* a);
std::string accessible_id(AtspiAccessible* a);
std::optional<std::string> attribute(AtspiAccessible* a, const char* key);
int process_id(AtspiAccessible* a);
// The process of `a`'s program where it is known already (a read of it, a
// look at the desktop); what a look at the desktop learned, kept for later.
std::optional<int> kept_process_id(AtspiAccessible* a);
void keep_process_id(AtspiAccessible* a, int pid);
// The toolkit that serves `a` ("gtk", "GTK", "Qt", "Gecko"), as its program's
// application object gives it (Qt gives it there only; libatspi keeps it for
// the program after the first read); "" where the program does not say.
std::string toolkit_name(AtspiAccessible* a);
// Whether `a`'s program is of GTK 4 or later, which name their toolkit as
// GTK 3's bridge does ("GTK") and tell it apart by its version.
bool is_gtk4(AtspiAccessible* a);

class States {
 public:
  explicit States(GObjectPtr<AtspiStateSet> set) : set_(std::move(set)) {}
  bool has(AtspiStateType s) const;

 private:
  GObjectPtr<AtspiStateSet> set_;
};
// Throws core::ElementGone when the set says DEFUNCT.
States states(AtspiAccessible* a);
// Whether the states that libatspi last read of `a` (in its own look at the
// program's tree when it first met the program, or in a read of them since)
// say that `a` manages none of its descendants; false where it read none.
// Asks nothing: an element that manages its descendants (a spreadsheet's
// table, a tree view) does so from when it is made.
bool known_not_managing(AtspiAccessible* a);

// Screen extents; none without a Component or when the toolkit reports the
// object as placed nowhere (hidden menu items sit at INT_MIN).
std::optional<Rect> extents(AtspiAccessible* a);

// Whether the toolkit puts the object on the popup layer (its Component's
// layer): a menu or popover, which X shows in a window of its own. False
// without a Component.
bool on_popup_layer(AtspiAccessible* a);

int child_count(AtspiAccessible* a);
AccPtr child_at(AtspiAccessible* a, int index);  // null when it vanished meanwhile
// All of them; of an element with more than kMaxWalkedChildren, those it
// shows (shown_children.hpp).
std::vector<AccPtr> children(AtspiAccessible* a);
// All of them where there are no more than kMaxWalkedChildren; none else.
std::optional<std::vector<AccPtr>> walkable_children(AtspiAccessible* a);
AccPtr parent(AtspiAccessible* a);  // null for the desktop
// Deeper than any real widget tree: a walk up the parents that a program
// answers stops there, for a chain that never ends.
inline constexpr int kMaxAncestors = 4096;
int index_in_parent(AtspiAccessible* a);
// An application node or the desktop: what sits above the top-level windows.
bool is_container_of_windows(int role);
// The same told from the object's path, without a question to its program.
bool is_application_node(AtspiAccessible* a);
// A list, list box, table, tree or tree table: a view whose children are
// its items.
bool is_view_of_items(int role);
bool is_top_level(AtspiAccessible* a);

// Application bus name and object path: the identity of the object.
std::pair<std::string, std::string> identity(AtspiAccessible* a);

// The descendants of `a` (not `a` itself) in canonical (depth-first,
// pre-order) order that have one of `roles` (any role when empty) and, when
// given, the state `state`; only its children with `children_only`. None
// when `a` has no Collection interface, and where the toolkit's query would
// not end: it visits every element it looks through, and an element with
// more than kMaxWalkedChildren children (shown_children.hpp) would keep the
// program at it for days. The caller then reads the elements one by one.
std::optional<std::vector<AccPtr>> collection_matches(AtspiAccessible* a,
                                                      const std::vector<int>& roles,
                                                      std::optional<AtspiStateType> state,
                                                      bool children_only = false);

}  // namespace qv::desktop::elements
