#include "desktop/x11/window_pid.hpp"

#include <X11/Xlib-xcb.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <string_view>

#include "core/ascii_case.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_reads.hpp"
#include "desktop/x11/xcb_replies.hpp"

namespace qv::desktop::x11 {
namespace {

bool has_resource_extension(xcb_connection_t* c) {
  // xcb asks the server once per connection and keeps the answer.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_res_id);
  return ext != nullptr && ext->present;
}

// The process ids in the server's answer to a client-ids question, each
// client's in turn.
template <class Each>
void each_pid(const xcb_res_query_client_ids_reply_t& reply, Each each) {
  for (auto it = xcb_res_query_client_ids_ids_iterator(&reply); it.rem > 0; xcb_res_client_id_value_next(&it)) {
    if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
        xcb_res_client_id_value_value_length(it.data) != 1) {
      continue;
    }
    const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
    if (pid > 0 && pid <= INT_MAX && each(static_cast<int>(pid))) return;
  }
}

std::optional<xcb_res_query_client_ids_cookie_t> ask_pids(Display* dpy, std::uint32_t client) {
  xcb_connection_t* c = XGetXCBConnection(dpy);
  if (!has_resource_extension(c)) return std::nullopt;
  // The server takes the client's part of the id: any resource of the
  // client names it, and so does an id the client has yet to use. Client 0
  // asks for every client at once.
  const xcb_res_client_id_spec_t spec{client, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  return xcb_res_query_client_ids(c, 1, &spec);
}

}  // namespace

std::optional<xcb_res_query_client_ids_cookie_t> ask_client_pid(Display* dpy, Window id) {
  if (id == 0) return std::nullopt;
  return ask_pids(dpy, server_id(id));
}

int client_pid_answer(Display* dpy, xcb_res_query_client_ids_cookie_t asked) {
  const auto reply = answer(XGetXCBConnection(dpy), xcb_res_query_client_ids_reply, asked);
  int found = 0;
  if (reply) each_pid(*reply, [&](int pid) { return (found = pid) != 0; });
  return found;
}

bool is_client_process(Display* dpy, int pid) {
  if (pid <= 0) return false;
  const auto asked = ask_pids(dpy, 0);
  if (!asked) return false;
  const auto reply = answer(XGetXCBConnection(dpy), xcb_res_query_client_ids_reply, *asked);
  bool found = false;
  if (reply) each_pid(*reply, [&](int p) { return found = p == pid; });
  return found;
}

// Whether the process ids that the server tells are ours: it tells our own
// connection's process by the id we have. A server in another PID namespace
// (a script in a sandbox or container of its own, the server outside it)
// tells ids that name other processes here, or none at all. Asked once: the
// answer is the server's and ours for the life of the process. Where the
// server tells nothing of us (a connection over the network) its ids are
// taken as they come.
bool server_pids_are_ours(Display* dpy) {
  enum : int { Unasked, Ours, Foreign };
  static std::atomic<int> verdict{Unasked};
  if (const int known = verdict.load(); known != Unasked) return known == Ours;
  const auto asked = ask_client_pid(dpy, XAllocID(dpy));
  const int seen = asked ? client_pid_answer(dpy, *asked) : 0;
  if (seen == 0) return true;
  const bool ours = seen == static_cast<int>(::getpid());
  verdict.store(ours ? Ours : Foreign);
  return ours;
}

namespace {

std::string this_host() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string_view first_label(std::string_view name) { return name.substr(0, name.find('.')); }

}  // namespace

bool names_host(const std::string& machine, const std::string& host) {
  if (machine.empty() || host.empty()) return false;
  if (core::ascii_case_equal(machine, host)) return true;
  // EWMH asks for the full domain name; gethostname may give the bare one,
  // or the other way round.
  const bool machine_full = machine.find('.') != std::string::npos;
  const bool host_full = host.find('.') != std::string::npos;
  return machine_full != host_full && core::ascii_case_equal(first_label(machine), first_label(host));
}

std::optional<int> pid_before_declared(const std::string& machine, int server_pid) {
  if (!machine.empty() && !names_host(machine, this_host())) return 0;
  // The server's answer first: a program in a PID namespace of its own (a
  // sandbox, a container that keeps the host name) declares its
  // namespace's id, which names another process here, often init.
  if (server_pid != 0) return server_pid;
  if (machine.empty()) return 0;
  return std::nullopt;
}

int declared_pid(const std::vector<unsigned long>& items) {
  const auto declared = bounded_items(items, 1, INT_MAX);
  return declared ? static_cast<int>(declared->front()) : 0;
}

int window_pid(Display* dpy, Window w) {
  if (w == 0) return 0;
  return read_windows(dpy, {w}, WindowReads::Process).front().pid;
}

bool same_process(Display* dpy, Window a, Window b) {
  const auto read = read_windows(dpy, {a, b}, WindowReads::Process);
  return read[0].pid != 0 && read[0].pid == read[1].pid;
}

}  // namespace qv::desktop::x11
