#pragma once
// The AT-SPI side of the engine: initialisation, one lock for every libatspi
// call (libatspi is not thread-safe), error conversion and the RAII handle of
// an accessible object.
#include <mutex>
#include <string>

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
// the UI Automation layer's search timeout), or the one a ReplyWait puts in
// force on the calling thread (the rest of a timed search, a command's own
// search delay, the short wait of the desktop listing, a change's wait).
// Never less than kMinReplyWait, the time a program that answers at all
// answers in. A read that gets no answer in time raises core::Timeout.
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

// Whether an error text of libatspi or libdbus says the answer did not come
// in time.
bool is_no_reply(const std::string& msg);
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
