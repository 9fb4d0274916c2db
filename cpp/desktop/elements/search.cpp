#include "desktop/elements/search.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/control_types.hpp"
#include "desktop/elements/subtree_search.hpp"
#include "desktop/elements/unread_search.hpp"

namespace qv::desktop::elements {

namespace {

// Shortest pause between two tries, so that a zero interval cannot spin.
constexpr double kMinInterval = 0.01;

// One attempt's walk: the desktop's windows as the window system lists them,
// what is below each accessible element as subtree_search.hpp reads it, and
// last the children shown by the elements that report more than anyone could
// walk.
class Walk {
 public:
  Walk(const Criteria& c, int max_depth, int found_index)
      : criteria_(c), scope_{c, max_depth, trees_, tally_} {
    tally_.wanted = found_index;
  }

  std::optional<Element> run(const Element& from) {
    below(from, 1);
    // The children that an element shows of more than anyone could walk (a
    // spreadsheet's cells) come after everything else: a thousand cells on
    // the screen would hold up every search for a tool bar's button.
    for (size_t i = 0; i < tally_.deferred.size() && !tally_.done(); ++i) {
      const auto [view, depth] = tally_.deferred[i];
      std::vector<Element> shown;
      try {
        shown = children(view);
      } catch (const core::ElementGone&) {
        continue;
      }
      search_below(view, depth, &shown, scope_);
    }
    return tally_.hit;
  }

 private:
  // Counts `e`, which sits at `place`, when it matches; a vanished element
  // matches nothing.
  void visit(const Element& e, const Place& place) {
    bool match = false;
    try {
      match = criteria_.matches(e, place);
    } catch (const core::ElementGone&) {
    }
    if (match && ++tally_.seen == tally_.wanted) tally_.hit = e;
  }

  // Visits the descendants of `from`, whose children sit at `depth`.
  void below(const Element& from, int depth) {
    if (tally_.done() || depth > scope_.max_depth) return;
    // A window whose program did not answer the listing of the desktop just
    // now is passed over: asking again would hold the search for the rest
    // of its time, and the next attempt's listing asks anyway.
    if (depth > 1 && from.elements_unread()) {
      note_passed_over(from);
      return;
    }
    if (from.kind() == Element::Kind::Accessible) {
      search_below(from, depth, nullptr, scope_);
      return;
    }
    // The desktop's windows, each with what the listing read of it, or a
    // window without elements.
    std::vector<ListedChild> kids;
    try {
      if (from.kind() == Element::Kind::Root) {
        kids = desktop_children();
      } else {
        for (Element& k : walkable_children(from).value_or(std::vector<Element>{})) {
          kids.push_back({std::move(k), std::nullopt});
        }
      }
    } catch (const core::ElementGone&) {
      return;
    }
    for (const ListedChild& k : kids) {
      visit(k.element, Place{&from, false, k.known ? &*k.known : nullptr});
      if (tally_.done()) return;
      below(k.element, depth + 1);
      if (tally_.done()) return;
    }
  }

  const Criteria& criteria_;
  ProgramTrees trees_;
  SearchTally tally_;
  SearchScope scope_;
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
