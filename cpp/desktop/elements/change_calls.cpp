#include "desktop/elements/change_calls.hpp"

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/element_words.hpp"

namespace qv::desktop::elements {

namespace {

// The wait for the answer to a change. Long enough for the work a program
// does before it answers (a GTK 4 menu item that opens a dialog answers
// within a second or two on a busy machine); bounded, because some answer
// only when that work is over (an action that runs a modal dialog answers
// when the dialog closes), and the call cannot be interrupted meanwhile.
// Whatever a command allows its reads: a program that is starting and busy
// counts as at work on the change, like any other busy program.
constexpr double kChangeReplySeconds = 2.0;

[[noreturn]] void throw_gone(AtspiAccessible* a, const char* what, const std::string& msg) {
  throw_gone_naming(a, std::string(what) + ": the element no longer exists (" + msg + ")");
}

}  // namespace

ChangeReplyWait::ChangeReplyWait() : wait_(kChangeReplySeconds) {}

Change judge_change(AtspiAccessible* a, gboolean ok, GError* err, const char* what) {
  if (err == nullptr) return ok ? Change::Done : Change::Refused;
  const std::string msg = err->message != nullptr ? err->message : "unknown error";
  try {
    throw_if_error(err, what);
  } catch (const core::ElementGone&) {
    throw_gone(a, what, msg);
  } catch (const core::Error&) {
  }
  AtspiLock lock;
  if (!program_on_bus(a)) throw_gone(a, what, msg);
  return is_no_reply(msg) ? Change::Sent : Change::Refused;
}

void throw_refused(AtspiAccessible* a, const std::string& what) {
  throw core::Unsupported("the element refused " + what + ": " + element_words(a));
}

}  // namespace qv::desktop::elements
