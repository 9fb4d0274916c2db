#include "desktop/x11/window_pid.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <string_view>

#include "core/ascii_case.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::desktop::x11 {
namespace {

struct ClientIds {
  long count = 0;
  XResClientIdValue* values = nullptr;
  ClientIds() = default;
  ClientIds(const ClientIds&) = delete;
  ClientIds& operator=(const ClientIds&) = delete;
  ~ClientIds() {
    if (values) XResClientIdsDestroy(count, values);
  }
};

// The process of the client that owns resource `id`, as the server knows it
// from the client's connection (its socket's credentials); 0 when it knows
// none (a client connected over the network) or has no X-Resource.
int client_pid(Display* dpy, XID id) {
  int event_base = 0, error_base = 0;
  if (!XResQueryExtension(dpy, &event_base, &error_base)) return 0;
  // The server takes the client's part of the id: any resource of the
  // client names it, and so does an id the client has yet to use.
  XResClientIdSpec spec{id, XRES_CLIENT_ID_PID_MASK};
  ClientIds ids;
  if (XResQueryClientIds(dpy, 1, &spec, &ids.count, &ids.values) != Success) return 0;
  for (long i = 0; i < ids.count; ++i) {
    if (XResGetClientIdType(&ids.values[i]) != XRES_CLIENT_ID_PID) continue;
    const pid_t pid = XResGetClientPid(&ids.values[i]);
    if (pid > 0) return static_cast<int>(pid);
  }
  return 0;
}

}  // namespace

bool is_client_process(Display* dpy, int pid) {
  int event_base = 0, error_base = 0;
  if (pid <= 0 || !XResQueryExtension(dpy, &event_base, &error_base)) return false;
  // Client 0 asks for every client at once.
  XResClientIdSpec spec{0, XRES_CLIENT_ID_PID_MASK};
  ClientIds ids;
  if (XResQueryClientIds(dpy, 1, &spec, &ids.count, &ids.values) != Success) return false;
  for (long i = 0; i < ids.count; ++i) {
    if (XResGetClientIdType(&ids.values[i]) == XRES_CLIENT_ID_PID &&
        XResGetClientPid(&ids.values[i]) == pid) {
      return true;
    }
  }
  return false;
}

namespace {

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
  const int seen = client_pid(dpy, XAllocID(dpy));
  if (seen == 0) return true;
  const bool ours = seen == static_cast<int>(::getpid());
  verdict.store(ours ? Ours : Foreign);
  return ours;
}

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

int window_pid(Display* dpy, Window w) {
  if (w == 0) return 0;
  const std::string machine = text_property(dpy, w, XA_WM_CLIENT_MACHINE);
  if (!machine.empty() && !names_host(machine, this_host())) return 0;
  // The server's answer first: a program in a PID namespace of its own (a
  // sandbox, a container that keeps the host name) declares its
  // namespace's id, which names another process here, often init.
  if (server_pids_are_ours(dpy)) {
    if (const int pid = client_pid(dpy, w)) return pid;
  }
  if (machine.empty()) return 0;
  const auto declared = bounded_cardinals(dpy, w, atom(dpy, "_NET_WM_PID"), 1, INT_MAX);
  return declared ? static_cast<int>(declared->front()) : 0;
}

bool same_process(Display* dpy, Window a, Window b) {
  const int pid = window_pid(dpy, a);
  return pid != 0 && pid == window_pid(dpy, b);
}

}  // namespace qv::desktop::x11
