#pragma once
// The process behind a window. Callers hold the DisplayLock.
#include <X11/Xlib.h>
#include <xcb/res.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::desktop::x11 {

// The process of a window that runs on this host: the process of the X
// client that made the window, as the X server knows it from the client's
// connection (X-Resource client ids); only where the server knows none (a
// client connected over the network, a server whose process ids are not
// ours), its _NET_WM_PID, and that only when its WM_CLIENT_MACHINE names this
// host. The server's answer comes first because a program in a PID namespace
// of its own (a sandbox, a container that keeps the host name) declares its
// namespace's id, which names some other process here (often init). A window
// that reaches the server through a local relay (ssh -X, a proxy on a socket
// of its own) is the relay's as the server sees it. 0 when nothing tells,
// and always for a window that names another host: a number from there
// names some unrelated process here, and the relay carrying it carries other
// programs too.
// Read through the windows' batched reader (window_reads.hpp).
int window_pid(Display* dpy, Window w);
// Whether the windows `a` and `b` are one process's, as window_pid tells:
// never where it tells nothing.
bool same_process(Display* dpy, Window a, Window b);

// Whether the process `pid` (as the server counts processes) has a
// connection to the server: whether it is an X program of this display.
bool is_client_process(Display* dpy, int pid);

// The parts of window_pid's rule, for a reader that asks many windows at
// once. Whether the server's process ids are ours (asked of the server once
// for the life of the process): where they are not, its answer is not asked.
bool server_pids_are_ours(Display* dpy);
// The server's question for the process of the client that owns resource
// `id`; none without X-Resource.
std::optional<xcb_res_query_client_ids_cookie_t> ask_client_pid(Display* dpy, Window id);
// Its answer: 0 when the server knows none (a client connected over the
// network).
int client_pid_answer(Display* dpy, xcb_res_query_client_ids_cookie_t asked);
// The process that the window's WM_CLIENT_MACHINE `machine` and the server's
// answer `server_pid` (0: none, or not asked) tell; none where the window's
// own _NET_WM_PID decides, then read as declared_pid reads it.
std::optional<int> pid_before_declared(const std::string& machine, int server_pid);
// The _NET_WM_PID items read (2 asked for): 0 for none a process could have.
int declared_pid(const std::vector<unsigned long>& items);
constexpr long kDeclaredPidItems = 2;

// Whether the host name `machine` (a WM_CLIENT_MACHINE) names the host called
// `host`: equal but for case, or the same first label where one of the two
// is the full domain name and the other the bare name.
bool names_host(const std::string& machine, const std::string& host);

}  // namespace qv::desktop::x11
