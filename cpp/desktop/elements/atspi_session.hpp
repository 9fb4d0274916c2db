#pragma once
// The AT-SPI side of the engine: initialisation, one lock for every libatspi
// call (libatspi is not thread-safe), error conversion and the RAII handle of
// an accessible object.
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _GError GError;

namespace qv::desktop::elements {

// Holds the AT-SPI lock; initialises libatspi on first use. Pending D-Bus
// events are dispatched when the lock is taken, so cached states are fresh.
class AtspiLock {
 public:
  AtspiLock();
  ~AtspiLock();
  AtspiLock(const AtspiLock&) = delete;
  AtspiLock& operator=(const AtspiLock&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

// How long a call into a program waits for its answer. A read waits as long
// as the command that makes it allows: the process's wait (set_reply_wait;
// the UI Automation layer's search timeout), the one a ReplyWait puts in
// force on the calling thread (a command's own search delay, a change's
// wait), or what is left of a ReplyDeadline (a search attempt's, each
// program's in the desktop listing). Never less than kMinReplyWait, the
// time a program that answers at all answers in, but for what a deadline
// has left. A read that gets no answer in time raises core::Timeout.
inline constexpr double kMinReplyWait = 0.8;
void set_reply_wait(double seconds);
double reply_wait();  // in force on the calling thread

class ReplyWait {
 public:
  explicit ReplyWait(double seconds);
  ~ReplyWait();
  ReplyWait(const ReplyWait&) = delete;
  ReplyWait& operator=(const ReplyWait&) = delete;

 private:
  double previous_;
};

// The same for a caller that cannot hold a scope (the Python face around a
// command): sets the calling thread's wait (none: the process's) and
// answers the one it replaces.
double set_thread_reply_wait(double seconds);  // <= 0: none

// One time by which every call into a program on the calling thread must
// be answered, while the scope lasts: the calls share it, so that many
// answers that each come late cannot add up past it. It stands in for the
// deadline and the wait around it (a search attempt's reads keep to the
// attempt's time, whatever the command's wait), and a ReplyWait inside it
// shortens a call's wait, never lengthens it. Once it has passed, a call
// waits a moment only (kSpentReplyWait), which a program at work on other
// questions still answers one in, and fails as one not answered in time; a
// call not answered ends the walk it serves, so the moment is spent once.
// Error texts name `told` as the wait: the caller's time limit.
inline constexpr double kSpentReplyWait = 0.05;
class ReplyDeadline {
 public:
  ReplyDeadline(double seconds, double told);
  ~ReplyDeadline();
  ReplyDeadline(const ReplyDeadline&) = delete;
  ReplyDeadline& operator=(const ReplyDeadline&) = delete;

 private:
  friend double reply_wait();
  friend bool reply_time_left();
  friend void postpone_reply_deadlines(double seconds);
  friend double told_reply_wait();
  double remaining() const;

  std::chrono::steady_clock::time_point end_;
  double told_;
  ReplyDeadline* outer_;
  double outer_wait_;  // the calling thread's wait outside
};
// False once the deadline in force has passed; always true outside one. A
// program whose state set came back as that of a gone object then is taken
// as one that did not answer, without asking it again.
bool reply_time_left();
// Moves every deadline in force `seconds` later: time spent on a program
// that did not answer, which the caller was not looking at (the desktop's
// listing of every program's windows), is not taken from its own.
void postpone_reply_deadlines(double seconds);

// The wait that texts about a program not answering name: a deadline's
// `told`, else the wait in force, to a tenth of a second.
double told_reply_wait();

// Whether an error text of libatspi or libdbus says the answer did not come
// in time.
bool is_no_reply(const std::string& msg);
// Whether it says that the object or its program has gone.
bool is_gone_message(std::string_view msg);
// The text of core::Timeout for `what` not answered within the wait in force.
std::string no_answer_text(const std::string& what);

// Owns one reference (g_object_ref/unref).
class AccessibleRef {
 public:
  explicit AccessibleRef(AtspiAccessible* adopted);  // takes over a reference
  ~AccessibleRef();
  AccessibleRef(const AccessibleRef&) = delete;
  AccessibleRef& operator=(const AccessibleRef&) = delete;
  AtspiAccessible* get() const { return acc_; }

 private:
  AtspiAccessible* acc_;
};

// Throws: core::ElementGone for an object or application that went away,
// core::Timeout for one that did not answer in time, core::Error otherwise.
// Frees the GError. Does nothing for nullptr.
void throw_if_error(GError* err, const char* what);

}  // namespace qv::desktop::elements
