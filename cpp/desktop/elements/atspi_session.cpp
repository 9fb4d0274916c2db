#include "desktop/elements/atspi_session.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/number_text.hpp"
#include "desktop/elements/atspi_connection.hpp"
#include "desktop/elements/focus_events.hpp"

namespace qv::desktop::elements {

namespace {

std::recursive_mutex& atspi_mutex() {
  static std::recursive_mutex m;
  return m;
}

// How deep the current thread holds the lock: events are dispatched only by
// the outermost holder, so nested calls cost nothing extra.
thread_local int lock_depth = 0;

// The process's reply wait and the calling thread's own (0: none).
std::atomic<double> process_reply_wait{10.0};
thread_local double thread_reply_wait = 0;
// The innermost deadline in force on the calling thread.
thread_local ReplyDeadline* thread_deadline = nullptr;

// libatspi keeps one wait for every call; whoever holds the lock sets it to
// their own. Without a start-up grace: libatspi's own waits up to 15 s for a
// program it first saw less than 15 s ago, whatever the command allows.
void apply_reply_wait() {
  // libatspi counts in int milliseconds; beyond them libdbus waits for good.
  const double ms = std::min(reply_wait() * 1000, double{std::numeric_limits<int>::max()});
  atspi_set_timeout(static_cast<int>(ms), 0);
}


// libatspi asks for the signals that keep its caches current. Their handlers
// run inside the D-Bus dispatch of whatever call is waiting for its reply, and
// some of them make a D-Bus call of their own there, which waits for the
// dispatch lock its own caller holds: the process hangs whenever an
// application starts or changes during one of our calls. We keep no cache and
// listen to no event here (the focus announcements come on a connection of
// our own: focus_events.hpp), so the signals go; NameOwnerChanged, which
// tells libatspi that an application has left, stays.
void stop_cache_signals() {
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr) return;
  static constexpr std::array<const char*, 5> rules = {
      "type='signal',interface='org.a11y.atspi.Cache',member='AddAccessible'",
      "type='signal',interface='org.a11y.atspi.Cache',member='RemoveAccessible'",
      "type='signal',interface='org.a11y.atspi.Event.Object',member='ChildrenChanged'",
      "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange'",
      "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'",
  };
  for (const char* rule : rules) dbus_bus_remove_match(bus, rule, nullptr);
  dbus_connection_flush(bus);
}

// libatspi's bus is moved onto a private main context so that a GLib main
// loop elsewhere in the process (a toolkit in the script) neither steals our
// events nor has its own dispatched from our threads.
GMainContext* session_context() {
  static GMainContext* ctx = g_main_context_new();
  return ctx;
}

// What a start of libatspi on a bus is followed by.
void on_new_bus() {
  stop_cache_signals();
  // From the start, so that the focus a program gives its widgets while a
  // script finds them is known when the script types.
  listen_for_focus();
  // No cache mask is set: without one, and with no libatspi main loop
  // running, libatspi keeps nothing but the interface list and reads
  // names, states and children from the application on every call. A
  // mask would turn its caching on, and its event handlers would then
  // query states from inside the D-Bus dispatch and deadlock there.
}

void dispatch_pending(GMainContext* ctx) {
  // Bounded, so that an application flooding the bus cannot hold us here.
  for (int i = 0; i < 1000 && g_main_context_iteration(ctx, FALSE); ++i) {
  }
}

}  // namespace

AtspiLock::AtspiLock() : lock_(atspi_mutex()) {
  GMainContext* ctx = session_context();
  if (lock_depth == 0) {
    dispatch_pending(ctx);
    if (connect_atspi(ctx)) on_new_bus();
  }
  ++lock_depth;
  // Under a deadline each call waits what is left of it, so every taking of
  // the lock, a nested one too, sets the wait anew.
  if (lock_depth == 1 || thread_deadline != nullptr) apply_reply_wait();
}

void set_reply_wait(double seconds) { process_reply_wait = seconds; }

double reply_wait() {
  const double wait = std::max(
      thread_reply_wait > 0 ? thread_reply_wait : process_reply_wait.load(), kMinReplyWait);
  if (thread_deadline == nullptr) return wait;
  return std::min(wait, std::max(thread_deadline->remaining(), kSpentReplyWait));
}

double set_thread_reply_wait(double seconds) {
  const double previous = thread_reply_wait;
  thread_reply_wait = seconds > 0 ? std::max(seconds, kMinReplyWait) : 0;
  if (lock_depth > 0) apply_reply_wait();
  return previous;
}

ReplyWait::ReplyWait(double seconds) : previous_(set_thread_reply_wait(seconds)) {}

ReplyWait::~ReplyWait() { set_thread_reply_wait(previous_); }

ReplyDeadline::ReplyDeadline(double seconds, double told)
    : end_(std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(std::max(seconds, 0.0)))),
      told_(told),
      outer_(thread_deadline),
      outer_wait_(thread_reply_wait) {
  // The deadline alone bounds the calls inside, whatever wait the thread had.
  thread_reply_wait = std::numeric_limits<double>::infinity();
  thread_deadline = this;
  if (lock_depth > 0) apply_reply_wait();
}

ReplyDeadline::~ReplyDeadline() {
  thread_deadline = outer_;
  thread_reply_wait = outer_wait_;
  if (lock_depth > 0) apply_reply_wait();
}

double ReplyDeadline::remaining() const {
  return std::chrono::duration<double>(end_ - std::chrono::steady_clock::now()).count();
}

bool reply_time_left() {
  return thread_deadline == nullptr || thread_deadline->remaining() > kSpentReplyWait;
}

void postpone_reply_deadlines(double seconds) {
  if (seconds <= 0) return;
  const auto by = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
  for (ReplyDeadline* d = thread_deadline; d != nullptr; d = d->outer_) d->end_ += by;
}

double told_reply_wait() {
  const double told = thread_deadline != nullptr ? thread_deadline->told_ : reply_wait();
  return std::round(told * 10) / 10;
}

std::string no_answer_text(const std::string& what) {
  return what + ": the program did not answer within " +
         core::short_number_text(told_reply_wait()) + " s";
}

bool is_no_reply(const std::string& msg) {
  // libdbus's text for org.freedesktop.DBus.Error.NoReply, and libatspi's
  // own when its wait ran out first.
  return msg.find("Did not receive a reply") != std::string::npos ||
         msg.find("timeout from dbind") != std::string::npos;
}

bool is_gone_message(std::string_view msg) {
  static constexpr std::array<std::string_view, 13> gone = {
      "no longer exists",
      // Qt's answer for an object it dropped where the path still leads to
      // its bridge: every live object has the interface. GTK 4's through
      // GDBus, in the quotes of either GLib.
      "Interface org.a11y.atspi.Accessible was not found",
      "No such interface \u201corg.a11y.atspi.Accessible\u201d",
      "No such interface 'org.a11y.atspi.Accessible'",
      "UnknownObject",
      "Unknown object",
      "ServiceUnknown",
      "was not provided by any",
      "does not exist",
      "is defunct",
      "disconnected",
      "Disconnected",
      "No such object",
  };
  for (auto g : gone) {
    if (msg.find(g) != std::string_view::npos) return true;
  }
  return false;
}

AtspiLock::~AtspiLock() { --lock_depth; }

AccessibleRef::AccessibleRef(AtspiAccessible* adopted) : acc_(adopted) {}

AccessibleRef::~AccessibleRef() {
  if (acc_ == nullptr) return;
  // The last reference takes the object out of libatspi's tables.
  std::lock_guard<std::recursive_mutex> guard(atspi_mutex());
  g_object_unref(acc_);
}

void throw_if_error(GError* err, const char* what) {
  if (err == nullptr) return;
  std::string msg = err->message != nullptr ? err->message : "unknown error";
  // libatspi keeps its error codes private; the texts are what it and the
  // D-Bus daemon document.
  const bool gone = is_gone_message(msg);
  g_error_free(err);
  if (gone) throw core::ElementGone(std::string(what) + ": the element no longer exists (" + msg + ")");
  if (is_no_reply(msg)) throw core::Timeout(no_answer_text(what));
  throw core::Error(std::string(what) + ": " + msg);
}

}  // namespace qv::desktop::elements
