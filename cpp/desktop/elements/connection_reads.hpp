#pragma once
// The connections that questions to programs went out on, read until their
// answers come. libdbus's own block waits for one answer, its whole time
// from when it is called however long the answers before it took, and
// without end on a connection still at its handshake (a program stopped
// right after it told libatspi its address): a round of questions, each
// waited for in turn, took that time for every program that did not
// answer. Read together, answers are taken as they come, and all that are
// waited for share one time.
#include <dbus/dbus.h>

#include <chrono>
#include <memory>
#include <vector>

namespace qv::desktop::elements {

struct PendingUnref {
  void operator()(DBusPendingCall* p) const {
    if (p == nullptr) return;
    if (!dbus_pending_call_get_completed(p)) dbus_pending_call_cancel(p);
    dbus_pending_call_unref(p);
  }
};
// A question waiting for its answer; one let go unanswered is cancelled.
using PendingPtr = std::unique_ptr<DBusPendingCall, PendingUnref>;

struct ConnectionUnref {
  void operator()(DBusConnection* c) const {
    if (c != nullptr) dbus_connection_unref(c);
  }
};
using ConnectionPtr = std::unique_ptr<DBusConnection, ConnectionUnref>;
// A reference of the caller's own to `c`.
inline ConnectionPtr connection_ref(DBusConnection* c) {
  return ConnectionPtr(c != nullptr ? dbus_connection_ref(c) : nullptr);
}

// Reads and writes `connections` until something came on one of them or
// `until` has passed, and dispatches what came: a question that it answers
// is completed then, and one whose connection dropped completes as not
// answered. Answers read before and not yet dispatched end the wait at
// once. The caller holds the AT-SPI lock.
void read_connections(const std::vector<DBusConnection*>& connections,
                      std::chrono::steady_clock::time_point until);

// The same without waiting: takes what has come on `c` so far.
void read_connection_now(DBusConnection* c);

}  // namespace qv::desktop::elements
