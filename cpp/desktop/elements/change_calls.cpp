#include "desktop/elements/change_calls.hpp"

#include <dbus/dbus.h>

#include <string_view>

#include "core/errors.hpp"
#include "desktop/elements/element_words.hpp"

namespace qv::desktop::elements {

namespace {

// libatspi's own waits, which every read keeps: 0.8 s for an answer, and up
// to 15 s while a program is younger than that (it may still be starting).
constexpr int kReadReplyMs = 800;
constexpr int kStartupGraceMs = 15000;
// The wait for the answer to a change. Long enough for the work a program
// does before it answers (a GTK 4 menu item that opens a dialog answers
// within a second or two on a busy machine); bounded, because some answer
// only when that work is over (an action that runs a modal dialog answers
// when the dialog closes), and the call cannot be interrupted meanwhile.
constexpr int kChangeReplyMs = 2000;

// libdbus's text for org.freedesktop.DBus.Error.NoReply when the wait ran
// out; libatspi passes the text on and keeps the error's name to itself.
bool is_no_reply(std::string_view msg) {
  return msg.find("Did not receive a reply") != std::string_view::npos;
}

// Whether the program of `a` is still on the accessibility bus. Asks the bus
// daemon, never the program, which may be too busy to answer.
bool program_present(AtspiAccessible* a) {
  const AtspiApplication* app = a->parent.app;
  if (app == nullptr || app->bus == nullptr || app->bus_name == nullptr) return false;
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr) return true;  // cannot tell: the call went out
  DBusError err;
  dbus_error_init(&err);
  const dbus_bool_t owned = dbus_bus_name_has_owner(bus, app->bus_name, &err);
  if (dbus_error_is_set(&err)) {
    dbus_error_free(&err);
    return true;
  }
  return owned != FALSE;
}

[[noreturn]] void throw_gone(AtspiAccessible* a, const char* what, const std::string& msg) {
  throw_gone_naming(a, std::string(what) + ": the element no longer exists (" + msg + ")");
}

}  // namespace

ChangeReplyWait::ChangeReplyWait() {
  // No start-up grace: a program that is starting and busy counts as at work
  // on the change, like any other busy program.
  atspi_set_timeout(kChangeReplyMs, 0);
}

ChangeReplyWait::~ChangeReplyWait() { atspi_set_timeout(kReadReplyMs, kStartupGraceMs); }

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
  if (!program_present(a)) throw_gone(a, what, msg);
  return is_no_reply(msg) ? Change::Sent : Change::Refused;
}

void throw_refused(AtspiAccessible* a, const std::string& what) {
  throw core::Unsupported("the element refused " + what + ": " + element_words(a));
}

}  // namespace qv::desktop::elements
