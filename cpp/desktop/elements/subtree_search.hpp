#pragma once
// The part of a search below one accessible element. What the element's
// program holds of its tree (program_tree.hpp) is taken from there; the
// rest is asked level by level, each level's questions sent together
// (program_calls.hpp). Only the element found is made into one of
// libatspi's objects, and the criteria are held against what was read.
#include <atspi/atspi.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/elements/element.hpp"
#include "desktop/elements/program_tree.hpp"
#include "desktop/elements/search_criteria.hpp"

namespace qv::desktop::elements {

// The trees that programs hold, each asked for at most once in a search
// attempt: it reads every element its program holds, which pays off only
// for a search that goes some levels deep.
class ProgramTrees {
 public:
  // The tree of the program of `a`, asked for now if it was not; null where
  // it holds none.
  const ProgramTree* of(AtspiAccessible* a);
  // The tree of the program named `bus` where it was asked for already.
  const ProgramTree* asked(const std::string& bus) const;

 private:
  std::unordered_map<std::string, std::optional<ProgramTree>> trees_;
};

// What one attempt has found so far, kept across the parts it searches in
// turn (the windows of the desktop, then the children that elements of more
// than anyone could walk show).
struct SearchTally {
  int wanted = 1;  // the match that is looked for, counted from 1
  int seen = 0;
  std::optional<Element> hit;
  // Elements that report more children than a walk reads (shown_children.hpp),
  // with the depth of their children, in tree order.
  std::vector<std::pair<Element, int>> deferred;
  bool done() const { return hit.has_value(); }
};

struct SearchScope {
  const Criteria& criteria;
  int max_depth;
  ProgramTrees& trees;
  SearchTally& tally;
};

// Searches the descendants of `from`, an accessible whose children sit at
// `depth`, in tree order (depth-first, pre-order), down to the scope's
// depth, counting matches in the tally. `shown`: the children to search
// instead of those `from` reports (those a view shows). Elements that
// vanish meanwhile match nothing and have nothing below them. Raises
// core::Timeout, naming the element asked, when a program does not answer
// in the wait in force.
void search_below(const Element& from, int depth, const std::vector<Element>* shown,
                  SearchScope& scope);

}  // namespace qv::desktop::elements
