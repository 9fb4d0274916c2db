/*
 * Opens private libdbus connections and makes method calls on them one at a time, each waited for
 * against a deadline. session_address() finds where to connect, open() does so and sends the hello
 * through call(), and later calls go the same way: build a message, send it, pump the connection
 * until the reply is in. Error replies and lost connections become BusCallFailed, while the first_
 * readers take a good reply apart and throw a plain core::Error when its shape is not the expected
 * one. The connection belongs to the BusLink, whose deleter closes it.
 */
#include "input/methods/dbus_link.hpp"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/interrupt.hpp"
#include "core/private_folder.hpp"

namespace qv::input {

namespace {

// Frees a DBusError on every path out.
struct ErrorSlot {
  DBusError err;
  ErrorSlot() { dbus_error_init(&err); }
  ~ErrorSlot() { dbus_error_free(&err); }
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
};

// Sorts an error reply by its D-Bus name, so that callers can tell a slow peer (NoAnswer) and a
// lost bus (Gone) from a peer that said no (Refused). Any name not listed here counts as Refused.
// Without a message, the error's name stands in for the text.
[[noreturn]] void call_failed(const char* method, const DBusError& err) {
  const std::string name = err.name != nullptr ? err.name : "";
  const std::string text = std::string(method) + ": " + (err.message != nullptr ? err.message : name);
  if (name == DBUS_ERROR_NO_REPLY || name == DBUS_ERROR_TIMEOUT) {
    throw BusCallFailed(BusCallFailed::Why::NoAnswer, name, text);
  }
  if (name == DBUS_ERROR_DISCONNECTED) throw BusCallFailed(BusCallFailed::Why::Gone, name, text);
  throw BusCallFailed(BusCallFailed::Why::Refused, name, text);
}

// The iterator points into the message, so the message must outlive it.
DBusMessageIter first_argument(DBusMessage* m) {
  DBusMessageIter it;
  if (!dbus_message_iter_init(m, &it)) throw core::Error("a D-Bus answer without arguments");
  return it;
}

void expect(DBusMessageIter& it, int type) {
  if (dbus_message_iter_get_arg_type(&it) != type) {
    throw core::Error("a D-Bus answer of another type than expected");
  }
}

// libdbus wants the address of the char pointer, not the pointer itself, and copies the text into
// the message.
bool append_string(DBusMessageIter& it, const std::string& s) {
  const char* text = s.c_str();
  return dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &text);
}

// False means that the message could not grow; call() turns that into std::bad_alloc. An empty
// list still goes out as an array of strings with no items.
bool append(DBusMessageIter& it, const BusLink::Arg& arg) {
  if (const auto* s = std::get_if<std::string>(&arg)) return append_string(it, *s);
  if (const auto* n = std::get_if<std::uint32_t>(&arg)) {
    const dbus_uint32_t number = *n;
    return dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &number);
  }
  DBusMessageIter array;
  if (!dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &array)) {
    return false;
  }
  bool ok = true;
  for (const std::string& s : std::get<std::vector<std::string>>(arg)) ok = ok && append_string(array, s);
  if (!ok) {
    // An opened container must be either closed or abandoned before the message is let go.
    dbus_message_iter_abandon_container(&it, &array);
    return false;
  }
  return dbus_message_iter_close_container(&it, &array);
}

struct PendingUnref {
  void operator()(DBusPendingCall* p) const { dbus_pending_call_unref(p); }
};

}  // namespace

void MessageUnref::operator()(DBusMessage* m) const {
  if (m != nullptr) dbus_message_unref(m);
}

bool first_bool(DBusMessage* m) {
  DBusMessageIter it = first_argument(m);
  expect(it, DBUS_TYPE_BOOLEAN);
  dbus_bool_t value = FALSE;
  dbus_message_iter_get_basic(&it, &value);
  return value;
}

std::int32_t first_int32(DBusMessage* m) {
  DBusMessageIter it = first_argument(m);
  expect(it, DBUS_TYPE_INT32);
  dbus_int32_t value = 0;
  dbus_message_iter_get_basic(&it, &value);
  return value;
}

std::string first_string(DBusMessage* m) {
  DBusMessageIter it = first_argument(m);
  const int type = dbus_message_iter_get_arg_type(&it);
  // Reached with neither accepted type, expect() is certain to throw here.
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) expect(it, DBUS_TYPE_STRING);
  const char* value = nullptr;
  dbus_message_iter_get_basic(&it, &value);
  // The characters belong to the message; the returned string is a copy that outlives it.
  return value != nullptr ? value : "";
}

std::size_t first_array_size(DBusMessage* m) {
  DBusMessageIter it = first_argument(m);
  expect(it, DBUS_TYPE_ARRAY);
  DBusMessageIter item;
  dbus_message_iter_recurse(&it, &item);
  std::size_t count = 0;
  // In an empty array the iterator starts at DBUS_TYPE_INVALID, which gives 0.
  while (dbus_message_iter_get_arg_type(&item) != DBUS_TYPE_INVALID) {
    ++count;
    dbus_message_iter_next(&item);
  }
  return count;
}

// libdbus requires a private connection to be closed before its last reference is dropped, hence
// this order.
void BusLink::Close::operator()(DBusConnection* c) const {
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

BusLink::~BusLink() = default;

// An empty variable counts as unset. For the fallback only the presence of a socket is checked;
// whether anybody listens on it shows in open().
std::optional<std::string> BusLink::session_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return std::string(address);
  }
  // Where a per-user bus listens when nobody set the variable.
  if (auto runtime = core::absolute_env("XDG_RUNTIME_DIR")) {
    const std::string socket = *runtime + "/bus";
    struct stat st{};
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
  }
  return std::nullopt;
}

std::optional<BusLink> BusLink::open(const std::string& address, int timeout_ms) {
  // libdbus connects blocking, and connect() to a unix socket waits without
  // a bound while the listener's queue of connections it has not taken is
  // full (a daemon hung long enough): the connection is opened on a thread
  // of its own, which closes it itself when it comes too late.
  struct Opening {
    // The mutex guards the fields below. Under it the two sides settle who owns the connection:
    // the waiting caller once `finished` is set, the thread itself once `abandoned` is.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    DBusConnection* conn = nullptr;
  };
  // Shared, since the detached thread may outlive open() by any length of time; for the same
  // reason it gets its own copy of the address.
  const auto opening = std::make_shared<Opening>();
  std::thread([opening, address] {
    ErrorSlot slot;
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &slot.err);
    // Taken only after the connect, so that a hanging connect never keeps the caller from giving
    // up at its timeout.
    const std::lock_guard lock(opening->mutex);
    if (opening->abandoned) {
      if (c != nullptr) Close{}(c);
      return;
    }
    opening->conn = c;
    opening->finished = true;
    opening->done.notify_one();
  }).detach();
  DBusConnection* c = nullptr;
  {
    std::unique_lock lock(opening->mutex);
    // The predicate also covers a thread that finished before this wait began, whose notification
    // nobody heard.
    if (!opening->done.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return opening->finished; })) {
      // Set with the lock held again after the wait, so the thread sees it before it can hand over
      // a connection that nobody would close.
      opening->abandoned = true;
      throw BusCallFailed(BusCallFailed::Why::NoAnswer, DBUS_ERROR_NO_REPLY, "connect: no answer in time");
    }
    c = opening->conn;
  }
  if (c == nullptr) return std::nullopt;
  // From here the link owns the connection, so a hello that throws still closes it. The hello gets
  // a timeout of its own: with 1000 ms, open() may take about 2 s in all.
  BusLink link(c, timeout_ms);
  // A private connection never ends the process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  // dbus_bus_register() would wait for the hello as long as libdbus's own
  // default (25 s); a bus must answer it within our bound.
  link.call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  return link;
}

bool BusLink::connected() {
  if (!conn_) return false;
  // A timeout of 0 moves only what is ready now. Dispatching then empties the queue of messages
  // that nobody here waits for.
  dbus_connection_read_write(conn_.get(), 0);
  while (dbus_connection_dispatch(conn_.get()) == DBUS_DISPATCH_DATA_REMAINS) {
  }
  return dbus_connection_get_is_connected(conn_.get());
}

// release() skips the Close deleter, which would shut the connection down. Afterwards connected()
// gives false, and call() must not be used, as it does not check for a null connection.
void BusLink::forget() noexcept { (void)conn_.release(); }

// Needs a link that still holds its connection. The reply returned is never an error message:
// those are thrown.
MessagePtr BusLink::call(const char* destination, const char* path, const char* interface,
                         const char* method, const std::vector<Arg>& args) {
  MessagePtr msg(dbus_message_new_method_call(destination, path, interface, method));
  if (msg == nullptr) throw std::bad_alloc();
  // Calling a service that is not running must not start it.
  dbus_message_set_auto_start(msg.get(), FALSE);
  DBusMessageIter it;
  dbus_message_iter_init_append(msg.get(), &it);
  for (const Arg& arg : args) {
    if (!append(it, arg)) throw std::bad_alloc();
  }
  DBusPendingCall* sent = nullptr;
  // A false result means out of memory; a closed connection shows as success with `sent` left
  // null.
  if (!dbus_connection_send_with_reply(conn_.get(), msg.get(), &sent, timeout_ms_)) throw std::bad_alloc();
  if (sent == nullptr) {
    throw BusCallFailed(BusCallFailed::Why::Gone, DBUS_ERROR_DISCONNECTED,
                        std::string(method) + ": the connection is closed");
  }
  const std::unique_ptr<DBusPendingCall, PendingUnref> pending(sent);
  // libdbus's own blocking call waits without a time limit while the
  // connection is still authenticating (a stopped daemon never finishes
  // that): the call is waited for here, in passes of its I/O.
  const core::Deadline deadline(timeout_ms_ / 1000.0);
  while (!dbus_pending_call_get_completed(pending.get())) {
    if (deadline.expired()) {
      // Cancelled so that an answer which comes after all is not matched to this call any more.
      dbus_pending_call_cancel(pending.get());
      throw BusCallFailed(BusCallFailed::Why::NoAnswer, DBUS_ERROR_NO_REPLY,
                          std::string(method) + ": no answer in time");
    }
    // The 1 added makes up for the cut to whole milliseconds, so the last pass does not spin with
    // 0: 20.3 ms left gives 21, 0.4 ms gives 1, and 3 s is held to 50.
    const int slice_ms = std::clamp(static_cast<int>(deadline.remaining_seconds() * 1000) + 1, 1, 50);
    if (!dbus_connection_read_write(conn_.get(), slice_ms)) break;  // disconnected
    // Reading only queues the reply; dispatching is what matches it to the pending call and
    // completes it.
    while (dbus_connection_dispatch(conn_.get()) == DBUS_DISPATCH_DATA_REMAINS) {
    }
  }
  MessagePtr reply(dbus_pending_call_steal_reply(pending.get()));
  if (reply == nullptr) {
    throw BusCallFailed(BusCallFailed::Why::Gone, DBUS_ERROR_DISCONNECTED,
                        std::string(method) + ": the bus went away");
  }
  ErrorSlot slot;
  // True only for a reply of the error type, whose name and text then go into the exception.
  if (dbus_set_error_from_message(&slot.err, reply.get())) call_failed(method, slot.err);
  return reply;
}

}  // namespace qv::input
