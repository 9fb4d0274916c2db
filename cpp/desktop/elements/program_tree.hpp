#pragma once
// A program's own account of its accessible objects, read in one question:
// the toolkit bridge's cache (org.a11y.atspi.Cache.GetItems), which names
// every object it holds with its parent, its place among the parent's
// children, its child count, name, role and states, as the object answers
// them when asked. A search reads a window of thousands of elements from it
// in the time that a few hundred questions take, and asks no object for
// anything more.
//
// The bridge holds what it has seen: ATK's bridge leaves out the children
// of an object that manages its descendants (a spreadsheet's cells, a tree
// view's rows) and those of a menu, and Qt's holds nothing. An object's
// children count as held only where all that the object reports are there.
// Their order is not known from it: GTK says of its scroll bars and of a
// window's title bar that they are children of their scrolled window and
// window without a place among them, and the places it gives their siblings
// then leave them out (a title bar comes first where the window is asked
// for its children, and its sibling says it is first).
#include <atspi/atspi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::desktop::elements {

struct HeldObject {
  std::string path;
  std::string parent;  // its path; "" for none, or one of another program
  int index = -1;        // among the parent's children as the object tells it; -1 for none
  int child_count = -1;  // -1 where the bridge does not tell
  std::string name;
  int role = 0;
  std::uint64_t states = 0;  // bit n for AtspiStateType n
  bool has(AtspiStateType s) const { return ((states >> static_cast<int>(s)) & 1U) != 0; }
};

class ProgramTree {
 public:
  explicit ProgramTree(std::vector<HeldObject> objects);
  bool empty() const { return objects_.empty(); }
  std::size_t size() const { return objects_.size(); }
  const HeldObject* find(const std::string& path) const;
  // The children of `o`, where the tree holds as many as `o` reports; none
  // else. In the order of the places they tell, which may not be theirs.
  std::optional<std::vector<const HeldObject*>> children(const HeldObject& o) const;

 private:
  // Those whose parents, followed up, come back to them: a program's cache
  // may name any parents, and a walk down such a loop would not end.
  std::vector<bool> in_parent_loops() const;

  std::vector<HeldObject> objects_;
  std::unordered_map<std::string, std::size_t> by_path_;  // the first of each path
  // In the order of the places they tell, those without one last.
  std::unordered_map<std::string, std::vector<std::size_t>> by_parent_;
};

// The tree held by the program of `a`, asked with the wait in force; none
// where the program holds none (no cache, an empty one, or one in another
// form), answers with an error, is the office (whose bridge keeps objects
// that its closed dialogs freed, and ends on them), or shows a modal dialog
// (whose loop ATK's bridge may not read its cache in). core::Timeout naming
// `a` where the program does not answer.
std::optional<ProgramTree> read_program_tree(AtspiAccessible* a);

}  // namespace qv::desktop::elements
