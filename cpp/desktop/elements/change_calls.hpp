#pragma once
// Calls that change something in an element's program: run an action,
// select, set a text or a value, move the keyboard focus or the caret.
//
// A program may do the work before it answers such a call (GTK 4 runs a menu
// item's action first, and the dialog it opens with it), so a change waits
// longer for its answer than a read does, and an answer that does not come
// is no failure while the program is still there: the call was delivered and
// the program is at work on it. What the answer means is judged here, once,
// for every changing call:
//   yes                                  -> Change::Done
//   no, or an error of the program's own -> Change::Refused (the caller says
//                                           what was refused, core::Unsupported)
//   none within the wait, program there  -> Change::Sent
//   the element or its program has gone  -> core::ElementGone naming the element
#include <atspi/atspi.h>

#include <string>
#include <utility>

#include "desktop/elements/atspi_session.hpp"

namespace qv::desktop::elements {

enum class Change { Done, Refused, Sent };

// libatspi's wait for replies, raised for the calls made while it lives (the
// AtspiLock held, so that no other thread's reads wait that long).
class ChangeReplyWait {
 public:
  ChangeReplyWait();

 private:
  ReplyWait wait_;
};

// Judges one changing call on `a` by its result and error; frees `err`.
Change judge_change(AtspiAccessible* a, gboolean ok, GError* err, const char* what);

// Runs `call` (GError** -> gboolean), one libatspi call that changes
// something in the program of `a`, with the longer wait, and judges it.
template <class Call>
Change change(AtspiAccessible* a, const char* what, Call&& call) {
  AtspiLock lock;
  GError* err = nullptr;
  gboolean ok = FALSE;
  {
    ChangeReplyWait wait;
    ok = std::forward<Call>(call)(&err);
  }
  return judge_change(a, ok, err, what);
}

// core::Unsupported: "the element refused `what`: " and the element's words.
[[noreturn]] void throw_refused(AtspiAccessible* a, const std::string& what);

}  // namespace qv::desktop::elements
