#include "desktop/elements/search.hpp"

#include <atspi/atspi.h>

#include <algorithm>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/control_types.hpp"
#include "desktop/elements/unread_search.hpp"

namespace qv::desktop::elements {

namespace {

// Shortest pause between two tries, so that a zero interval cannot spin.
constexpr double kMinInterval = 0.01;

bool wants_type(const Criteria& c) { return c.control_type && *c.control_type != "Control"; }

// The roles that can show as `type`. Empty means any role: for no type, or
// when a role lies beyond what a Collection match rule can carry (the rule
// is a 128-bit set), in which case the type is checked here instead.
std::vector<int> roles_of_type(const Criteria& c) {
  std::vector<int> roles;
  if (!wants_type(c)) return roles;
  for (int r = 0; r < ATSPI_ROLE_LAST_DEFINED; ++r) {
    if (control_type_of_role(r, ATSPI_ROLE_INVALID) == *c.control_type ||
        control_type_of_role(r, ATSPI_ROLE_MENU_BAR) == *c.control_type ||
        control_type_of_role(r, ATSPI_ROLE_COMBO_BOX) == *c.control_type ||
        control_type_of_role(r, ATSPI_ROLE_MENU, ATSPI_ROLE_COMBO_BOX) == *c.control_type) {
      if (r >= 128) return {};
      roles.push_back(r);
    }
  }
  return roles;
}

// Menus and menu items take their type from where they sit; any other role
// has one type wherever it is below a window. (Roles of no specific type are
// windows at the top level, but what a Collection query finds lies below the
// element queried, which is never above a window.)
bool type_depends_on_place(int role) {
  return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_MENU_ITEM ||
         role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM ||
         role == ATSPI_ROLE_TEAROFF_MENU_ITEM;
}

// Whether an element of one of `roles` has the wanted type without asking it.
bool roles_decide_type(const std::vector<int>& roles) {
  if (roles.empty()) return false;
  for (int r : roles) {
    if (type_depends_on_place(r)) return false;
  }
  return true;
}

bool name_matches(const Criteria& c, const std::string& n) {
  if (c.name && n != *c.name) return false;
  return !c.sub_name || n.find(*c.sub_name) != std::string::npos;
}

// The criteria but the control type, for `e` at `place`.
bool matches_but_type(const Criteria& c, const Element& e, const Place& place) {
  // Cheapest and most telling first; the class of a top-level window needs
  // the X side, so it comes last.
  if (c.automation_id && automation_id(e) != *c.automation_id) return false;
  if (c.name || c.sub_name) {
    const std::string n = name_at(e, place);
    if (!name_matches(c, n)) {
      // A top-level window goes by the title its title bar shows as well.
      if (e.kind() != Element::Kind::Accessible) return false;
      const std::string title = top_level_title_at(e, place);
      if (title.empty() || title == n || !name_matches(c, title)) return false;
    }
  }
  if (c.class_name && class_name(e) != *c.class_name) return false;
  return true;
}

class Walk {
 public:
  Walk(const Criteria& c, int max_depth, int found_index)
      : criteria_(c),
        roles_(roles_of_type(c)),
        roles_decide_type_(roles_decide_type(roles_)),
        max_depth_(max_depth),
        wanted_(found_index) {}

  std::optional<Element> run(const Element& from) {
    below(from, 1);
    // The children that an element shows of more than anyone could walk (a
    // spreadsheet's cells) come after everything else: a thousand cells on
    // the screen would hold up every search for a tool bar's button.
    for (size_t i = 0; i < deferred_.size() && !done(); ++i) {
      const auto [view, depth] = deferred_[i];
      std::vector<Element> shown;
      try {
        shown = children(view);
      } catch (const core::ElementGone&) {
        continue;
      }
      walk_children(view, shown, depth);
    }
    return hit_;
  }

 private:
  bool done() const { return hit_.has_value(); }

  // Counts `e`, which sits at `place`, when it matches; a vanished element
  // matches nothing. Elements that a query has already filtered by role need
  // no question about their type: every question is a round trip to the
  // application.
  void visit(const Element& e, const Place& place, bool filtered_by_role = false) {
    bool match = false;
    try {
      match = filtered_by_role && roles_decide_type_ ? matches_but_type(criteria_, e, place)
                                                     : criteria_.matches(e, place);
    } catch (const core::ElementGone&) {
    }
    if (match && ++seen_ == wanted_) hit_ = e;
  }

  // Visits the descendants of `from`, whose children sit at `depth`.
  void below(const Element& from, int depth) {
    if (done() || depth > max_depth_) return;
    // A window whose program did not answer the listing of the desktop just
    // now is passed over: asking again would hold the search for the rest
    // of its time, and the next attempt's listing asks anyway.
    if (depth > 1 && from.elements_unread()) {
      note_passed_over(from);
      return;
    }
    // The children alone on the last level, in one question. Never a query
    // over a whole subtree: the toolkit visits every element below, the
    // children of one that manages its descendants too (a spreadsheet's
    // 2^31 - 1 cells, each made when asked for), and no look before the
    // query can tell that none is there when it runs: a sheet made while
    // its window builds comes between the two. A walk reads each element's
    // child count before its children.
    if (from.kind() == Element::Kind::Accessible && depth == max_depth_ && by_collection(from)) {
      return;
    }
    std::optional<std::vector<Element>> kids;
    try {
      kids = walkable_children(from);
    } catch (const core::ElementGone&) {
      return;
    }
    if (!kids) {
      deferred_.push_back({from, depth});
      return;
    }
    walk_children(from, *kids, depth);
  }

  void walk_children(const Element& from, const std::vector<Element>& kids, int depth) {
    for (const Element& k : kids) {
      visit(k, Place{&from});
      if (done()) return;
      below(k, depth + 1);
      if (done()) return;
    }
  }

  // One round trip for the children, filtered by role in the application;
  // the other criteria are checked here. False when the object has no
  // Collection interface.
  bool by_collection(const Element& from) {
    std::optional<std::vector<elements::AccPtr>> found;
    try {
      found = elements::collection_matches(from.accessible()->get(), roles_, std::nullopt, true);
    } catch (const core::ElementGone&) {
      return true;
    }
    if (!found) return false;
    for (auto& a : *found) {
      visit(element_below(from, std::move(a)), Place{&from}, true);
      if (done()) break;
    }
    return true;
  }

  const Criteria& criteria_;
  const std::vector<int> roles_;
  const bool roles_decide_type_;
  const int max_depth_;
  const int wanted_;
  int seen_ = 0;
  std::optional<Element> hit_;
  // Elements that report more children than a walk reads, with the depth
  // of their children.
  std::vector<std::pair<Element, int>> deferred_;
};

void check_arguments(const Criteria& c, int max_depth, int found_index) {
  if (c.control_type && !is_control_type_name(*c.control_type)) {
    throw core::InvalidArgument("unknown control type: " + *c.control_type);
  }
  if (max_depth < 1) throw core::InvalidArgument("the search depth must be at least 1");
  if (found_index < 1) throw core::InvalidArgument("the found index counts from 1");
}

// Tries until `attempt` succeeds or the time is up. Every read of one
// attempt shares the attempt's time: what the search has left, but never
// less than what a program that answers at all takes, so that a search with
// no time left is still made once. A search so ends within its time, or one
// such wait after its last attempt began (and the desktop listing's wait
// for each program that does not answer). An attempt that a program did not
// answer in time is made again while time remains: what was not read may
// hold what is looked for.
template <class Try>
bool poll(double timeout_s, double interval_s, const core::InterruptCheck& check, Try attempt) {
  const core::Deadline deadline(timeout_s);
  const double told = std::max(timeout_s, kMinReplyWait);
  for (;;) {
    try {
      ReplyDeadline wait(std::max(deadline.remaining_seconds(), kMinReplyWait), told);
      if (attempt()) return true;
    } catch (const core::Timeout& unanswered) {
      if (deadline.expired()) {
        note_unanswered_search(unanswered.what());
        throw;
      }
    }
    if (deadline.expired()) return false;
    core::interruptible_sleep(std::min(std::max(interval_s, kMinInterval),
                                       deadline.remaining_seconds()),
                              check);
  }
}

// One walk below `from`, under the wait in force. Below a window held
// without its frame (unread, or bare while its program had yet to export
// it), the frame is asked of its program first.
std::optional<Element> search_once(const Element& from, const Criteria& criteria, int max_depth,
                                   int found_index) {
  const Element start = with_frame_now(from);
  if (note_search_start(start)) return std::nullopt;
  // An unread window whose program now answers and shows no frame there.
  if (start.kind() == Element::Kind::Window) return std::nullopt;
  return Walk(criteria, max_depth, found_index).run(start);
}

}  // namespace

bool Criteria::matches(const Element& e) const { return matches(e, Place{}); }

bool Criteria::matches(const Element& e, const Place& place) const {
  if (wants_type(*this) && desktop::elements::control_type_at(e, place) != *control_type) {
    return false;
  }
  return matches_but_type(*this, e, place);
}

std::optional<Element> find_once(const Element& from, const Criteria& criteria, int max_depth,
                                 int found_index) {
  check_arguments(criteria, max_depth, found_index);
  try {
    // Its reads share the wait in force, as those of one attempt do.
    ReplyDeadline wait(reply_wait(), told_reply_wait());
    return search_once(from, criteria, max_depth, found_index);
  } catch (const core::Timeout& unanswered) {
    note_unanswered_search(unanswered.what());
    throw;
  }
}

std::optional<Element> find(const Element& from, const Criteria& criteria, int max_depth,
                            int found_index, double timeout_s, double interval_s,
                            const core::InterruptCheck& check) {
  check_arguments(criteria, max_depth, found_index);
  std::optional<Element> hit;
  poll(timeout_s, interval_s, check, [&] {
    try {
      hit = search_once(from, criteria, max_depth, found_index);
    } catch (const core::ElementGone&) {
      // A window that its window manager does not list for a moment.
      hit.reset();
    }
    // Nothing will ever turn up below an element that has gone: say so now
    // rather than after the whole wait.
    if (!hit && !is_alive(from)) throw core::ElementGone("the element searched from is gone");
    return hit.has_value();
  });
  return hit;
}

bool disappears(const Element& from, const Criteria& criteria, int max_depth, int found_index,
                double timeout_s, double interval_s, const core::InterruptCheck& check) {
  check_arguments(criteria, max_depth, found_index);
  return poll(timeout_s, interval_s, check,
              [&] { return !search_once(from, criteria, max_depth, found_index).has_value(); });
}

bool element_disappears(const Element& e, double timeout_s, double interval_s,
                        const core::InterruptCheck& check) {
  return poll(timeout_s, interval_s, check, [&] { return !is_alive(e); });
}

}  // namespace qv::desktop::elements
