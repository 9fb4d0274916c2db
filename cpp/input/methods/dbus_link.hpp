#pragma once
// Short method calls on a D-Bus bus over a private libdbus connection: every
// wait is bounded, no service is started on the call's behalf, and the
// connection is the caller's alone. libdbus runs no thread of its own, so a
// connection opened in a process forked from one that used D-Bus before
// works as well (GDBus's shared worker thread does not survive a fork); the
// parent's connections are never used there (forget()).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/errors.hpp"

typedef struct DBusConnection DBusConnection;
typedef struct DBusMessage DBusMessage;

namespace qv::input {

// A call that failed: no answer in time, the bus went away, or the peer
// answered with an error (`name` is the D-Bus error name then).
class BusCallFailed : public core::Error {
 public:
  enum class Why { NoAnswer, Gone, Refused };
  BusCallFailed(Why why, std::string name, const std::string& text)
      : core::Error(text), why_(why), name_(std::move(name)) {}
  Why why() const { return why_; }
  const std::string& name() const { return name_; }

 private:
  Why why_;
  std::string name_;
};

struct MessageUnref {
  void operator()(DBusMessage* m) const;
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// An answer's first argument, read as the type asked for; core::Error when it
// has another type.
bool first_bool(DBusMessage* m);
std::int32_t first_int32(DBusMessage* m);
// A string or an object path.
std::string first_string(DBusMessage* m);
// How many items an array holds.
std::size_t first_array_size(DBusMessage* m);

class BusLink {
 public:
  // Connects to the bus at `address` and says hello to it. None when nothing
  // listens there (no such socket, refused, an address that is not one).
  // BusCallFailed when the bus does not take the connection, or answer the
  // hello, within `timeout_ms`.
  static std::optional<BusLink> open(const std::string& address, int timeout_ms);
  // The session bus's address: DBUS_SESSION_BUS_ADDRESS, else
  // $XDG_RUNTIME_DIR/bus where that socket exists; none otherwise.
  static std::optional<std::string> session_address();

  BusLink(BusLink&&) noexcept = default;
  BusLink& operator=(BusLink&&) noexcept = default;
  ~BusLink();

  // Whether the bus is still there: what it sent meanwhile is read (and
  // dropped) without waiting, its hang-up included.
  bool connected();
  // Lets go of the connection without a word on it or a change to its
  // state: a forked child's copy of its parent's, which the parent goes on
  // using and which libdbus may have left locked at the fork.
  void forget() noexcept;

  using Arg = std::variant<std::string, std::uint32_t, std::vector<std::string>>;
  // One method call, `timeout_ms` (of open) at most; raises BusCallFailed.
  MessagePtr call(const char* destination, const char* path, const char* interface,
                  const char* method, const std::vector<Arg>& args = {});

 private:
  struct Close {
    void operator()(DBusConnection* c) const;
  };
  BusLink(DBusConnection* c, int timeout_ms) : conn_(c), timeout_ms_(timeout_ms) {}
  std::unique_ptr<DBusConnection, Close> conn_;
  int timeout_ms_ = 0;
};

}  // namespace qv::input
