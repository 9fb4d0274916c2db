#include "desktop/x11/window_pid.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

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

int pid_from_server(Display* dpy, Window w) {
  int event_base = 0, error_base = 0;
  if (!XResQueryExtension(dpy, &event_base, &error_base)) return 0;
  // The server takes the client's part of the id: any resource of the
  // client names it.
  XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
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

int window_pid(Display* dpy, Window w) {
  if (w == 0) return 0;
  const auto declared = long_property(dpy, w, atom(dpy, "_NET_WM_PID"), XA_CARDINAL);
  if (!declared.empty() && declared[0] > 0) return static_cast<int>(declared[0]);
  return pid_from_server(dpy, w);
}

}  // namespace qv::desktop::x11
