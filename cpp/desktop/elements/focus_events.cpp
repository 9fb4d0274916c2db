#include "desktop/elements/focus_events.hpp"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/fork_renewed.hpp"
#include "desktop/elements/atspi_session.hpp"

namespace qv::desktop::elements {

namespace {

constexpr const char* kFocusMatch =
    "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'";
constexpr const char* kFocusEvent = "object:state-changed:focused";
// How long the bus may take to greet us: it answers at once when it runs.
constexpr int kHelloWaitMs = 2000;
// Programs remembered at once; the least recently heard of goes first. A
// program that is forgotten is asked for again as one never heard of.
constexpr std::size_t kProgramsKept = 256;
// Reads of the socket in one look: a flood of announcements cannot hold a
// call there.
constexpr int kMaxReads = 256;

struct Heard {
  AnnouncedFocus focus;
  std::uint64_t order = 0;
};

// Guarded by listener_mutex(), but for what the fork handler resets in the
// child, where no other thread runs.
struct Listener {
  bool wanted = false;
  std::string address;  // the bus libatspi uses, for a connection of our own
  DBusConnection* conn = nullptr;
  int fd = -1;
  pid_t pid = 0;
  std::unordered_map<std::string, Heard> heard;  // by the program's name on the bus
  std::uint64_t order = 0;
};

std::mutex& listener_mutex() {
  static auto* m = new core::ForkRenewed<std::mutex>();
  return m->get();
}

Listener& listener() {
  static auto* l = new Listener();
  return *l;
}

// The child's copy of the socket is closed (the parent's stays open) and the
// connection left alone: the parent may have held libdbus's locks at the
// fork. The child opens its own when asked.
void after_fork_in_child() {
  Listener& l = listener();
  if (l.fd >= 0) ::close(l.fd);
  l.fd = -1;
  l.conn = nullptr;
}

[[maybe_unused]] const int fork_handler = ::pthread_atfork(nullptr, nullptr, after_fork_in_child);

// The address of the bus that libatspi reached, read from its socket's peer:
// the accessibility bus is a local socket, by path or abstract name.
std::string address_of(DBusConnection* bus) {
  int fd = -1;
  if (bus == nullptr || !dbus_connection_get_socket(bus, &fd)) return {};
  sockaddr_un peer{};
  socklen_t len = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sun_family != AF_UNIX) return {};
  const std::size_t n = len - offsetof(sockaddr_un, sun_path);
  if (n <= 1 || n > sizeof peer.sun_path) return {};
  const bool abstract = peer.sun_path[0] == '\0';
  const std::string name = abstract ? std::string(peer.sun_path + 1, n - 1)
                                    : std::string(peer.sun_path, ::strnlen(peer.sun_path, n));
  char* escaped = dbus_address_escape_value(name.c_str());
  if (escaped == nullptr) return {};
  std::string address = std::string("unix:") + (abstract ? "abstract=" : "path=") + escaped;
  dbus_free(escaped);
  return address;
}

void drop(Listener& l) {
  if (l.conn != nullptr) {
    dbus_connection_close(l.conn);
    dbus_connection_unref(l.conn);
  }
  l.conn = nullptr;
  l.fd = -1;
  l.heard.clear();
}

struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A call whose answer is only waited for by the caller that needs it.
Message call_to(const char* destination, const char* path, const char* interface, const char* method) {
  return Message(dbus_message_new_method_call(destination, path, interface, method));
}

bool open(Listener& l) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* c = dbus_connection_open_private(l.address.c_str(), &err);
  dbus_error_free(&err);
  if (c == nullptr) return false;
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  l.conn = c;
  l.pid = ::getpid();
  int fd = -1;
  l.fd = dbus_connection_get_socket(c, &fd) ? fd : -1;
  // The bus takes nothing else before the hello.
  Message hello = call_to(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  if (hello == nullptr) {
    drop(l);
    return false;
  }
  Message answer(dbus_connection_send_with_reply_and_block(c, hello.get(), kHelloWaitMs, &err));
  dbus_error_free(&err);
  if (answer == nullptr) {
    drop(l);
    return false;
  }
  // Neither the match nor the registration is waited for: the bus and the
  // registry take them in order, before anything we ask later.
  dbus_bus_add_match(c, kFocusMatch, nullptr);
  Message reg = call_to("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                        "RegisterEvent");
  const char* event = kFocusEvent;
  if (reg != nullptr && dbus_message_append_args(reg.get(), DBUS_TYPE_STRING, &event, DBUS_TYPE_INVALID)) {
    dbus_message_set_no_reply(reg.get(), TRUE);
    dbus_connection_send(c, reg.get(), nullptr);
  }
  dbus_connection_flush(c);
  return true;
}

void take(Listener& l, DBusMessage* m) {
  if (!dbus_message_is_signal(m, "org.a11y.atspi.Event.Object", "StateChanged")) return;
  const char* sender = dbus_message_get_sender(m);
  const char* path = dbus_message_get_path(m);
  DBusMessageIter it;
  if (sender == nullptr || path == nullptr || !dbus_message_iter_init(m, &it) ||
      dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) {
    return;
  }
  const char* kind = nullptr;
  dbus_message_iter_get_basic(&it, &kind);
  if (kind == nullptr || std::strcmp(kind, "focused") != 0 || !dbus_message_iter_next(&it) ||
      dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INT32) {
    return;
  }
  dbus_int32_t on = 0;
  dbus_message_iter_get_basic(&it, &on);
  // A loss from a program never heard taking the focus tells nothing.
  if (on == 0 && l.heard.find(sender) == l.heard.end()) return;
  Heard& h = l.heard[sender];
  std::vector<FocusChange>& latest = h.focus.latest;
  latest.erase(std::remove_if(latest.begin(), latest.end(), [&](const FocusChange& c) { return c.path == path; }),
               latest.end());
  latest.insert(latest.begin(), FocusChange{path, on != 0});
  if (latest.size() > kChangesKept) latest.resize(kChangesKept);
  h.order = ++l.order;
  if (l.heard.size() <= kProgramsKept) return;
  auto oldest = l.heard.begin();
  for (auto h = l.heard.begin(); h != l.heard.end(); ++h) {
    if (h->second.order < oldest->second.order) oldest = h;
  }
  l.heard.erase(oldest);
}

// Takes in what the socket holds, without waiting.
void read_in(Listener& l) {
  for (int i = 0; i < kMaxReads; ++i) {
    if (!dbus_connection_read_write(l.conn, 0)) return;
    bool any = false;
    while (DBusMessage* raw = dbus_connection_pop_message(l.conn)) {
      Message m(raw);
      any = true;
      take(l, m.get());
    }
    if (!any) return;
  }
}

// A connection of this process that is still there; opened again after the
// bus dropped the last one (what it had heard goes with it).
bool connected(Listener& l) {
  if (!l.wanted || l.address.empty()) return false;
  if (l.conn != nullptr && l.pid == ::getpid() && dbus_connection_get_is_connected(l.conn)) return true;
  if (l.pid == ::getpid()) {
    drop(l);
  } else {
    // A forked child's, whose socket the fork handler closed.
    l.conn = nullptr;
    l.fd = -1;
    l.heard.clear();
  }
  return open(l);
}

}  // namespace

void listen_for_focus() {
  const std::string address = address_of(atspi_get_a11y_bus());
  std::lock_guard lock(listener_mutex());
  Listener& l = listener();
  if (l.wanted) return;
  l.wanted = true;
  l.address = address;
  connected(l);
}

std::optional<AnnouncedFocus> announced_focus(const std::string& bus_name) {
  std::lock_guard lock(listener_mutex());
  Listener& l = listener();
  if (!connected(l)) return std::nullopt;
  // What the program announced before it answers is in once the answer is:
  // it sends both on one connection, and the bus keeps their order.
  if (Message ping = call_to(bus_name.c_str(), "/", DBUS_INTERFACE_PEER, "Ping")) {
    DBusError err;
    dbus_error_init(&err);
    const int wait_ms = static_cast<int>(std::lround(std::min(reply_wait(), kMinReplyWait) * 1000));
    Message answer(dbus_connection_send_with_reply_and_block(l.conn, ping.get(), wait_ms, &err));
    dbus_error_free(&err);
  }
  read_in(l);
  const auto found = l.heard.find(bus_name);
  if (found == l.heard.end()) return std::nullopt;
  return found->second.focus;
}

}  // namespace qv::desktop::elements
