#include "desktop/elements/connection_reads.hpp"

#include <poll.h>

#include <algorithm>
#include <limits>

namespace qv::desktop::elements {

namespace {

// Messages dispatched at a time, as the AT-SPI lock's own dispatch, so that a
// program flooding the bus cannot hold a wait.
constexpr int kDispatchedAtOnce = 1000;

// Dispatches what has been read from `c`; whether there was anything.
bool dispatch_read(DBusConnection* c) {
  bool any = false;
  for (int i = 0; i < kDispatchedAtOnce && dbus_connection_get_dispatch_status(c) == DBUS_DISPATCH_DATA_REMAINS;
       ++i) {
    dbus_connection_dispatch(c);
    any = true;
  }
  return any;
}

int milliseconds_until(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

}  // namespace

void read_connection_now(DBusConnection* c) {
  if (c == nullptr) return;
  dbus_connection_read_write(c, 0);
  dispatch_read(c);
}

void read_connections(const std::vector<DBusConnection*>& connections,
                      std::chrono::steady_clock::time_point until) {
  bool came = false;
  for (DBusConnection* c : connections) came = dispatch_read(c) || came;
  if (came) return;
  if (connections.size() == 1) {
    // libdbus's own read for the time left, a handshake's lines included.
    dbus_connection_read_write(connections.front(), milliseconds_until(until));
    dispatch_read(connections.front());
    return;
  }
  // What is to go out goes (a handshake's next line among it), and what is
  // there already is taken.
  for (DBusConnection* c : connections) {
    dbus_connection_read_write(c, 0);
    came = dispatch_read(c) || came;
  }
  if (came) return;
  std::vector<pollfd> fds;
  std::vector<DBusConnection*> polled;
  for (DBusConnection* c : connections) {
    int fd = -1;
    if (!dbus_connection_get_is_connected(c) || !dbus_connection_get_socket(c, &fd)) continue;
    // Before its handshake a connection has nothing to send but the
    // handshake's lines, which went above: it waits to read.
    short events = POLLIN;
    if (dbus_connection_get_is_authenticated(c) && dbus_connection_has_messages_to_send(c)) events |= POLLOUT;
    fds.push_back({fd, events, 0});
    polled.push_back(c);
  }
  const int wait_ms = milliseconds_until(until);
  if (fds.empty()) {
    // No socket to watch: libdbus's own read, on one connection.
    if (!connections.empty()) dbus_connection_read_write_dispatch(connections.front(), wait_ms);
    return;
  }
  if (poll(fds.data(), fds.size(), wait_ms) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    dbus_connection_read_write(polled[i], 0);
    dispatch_read(polled[i]);
  }
}

}  // namespace qv::desktop::elements
