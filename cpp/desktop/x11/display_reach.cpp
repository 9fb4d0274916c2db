#include "desktop/x11/display_reach.hpp"

#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/window_at_point.hpp"
#include "desktop/x11/window_pid.hpp"

namespace qv::desktop::x11 {
namespace {

constexpr const char* kMarker = "XWAYLAND";

bool has_xwayland_extension(Display* dpy) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(dpy, kMarker, &opcode, &event, &error) != False;
}

// Xwayland before 23.1 has no extension of its own, but has always named
// its outputs XWAYLAND0, XWAYLAND1, ...: programs tell it by them.
bool has_xwayland_outputs(Display* dpy) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(dpy, &event, &error) || !XRRQueryVersion(dpy, &major, &minor) ||
      (major == 1 && minor < 3)) {
    return false;
  }
  ErrorTrap trap(dpy);
  std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> resources(
      XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy)), XRRFreeScreenResources);
  if (!resources) return false;
  bool xwayland = false;
  for (int i = 0; i < resources->noutput && !xwayland; ++i) {
    std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)> output(
        XRRGetOutputInfo(dpy, resources.get(), resources->outputs[i]), XRRFreeOutputInfo);
    xwayland = output && output->name != nullptr &&
               std::strncmp(output->name, kMarker, std::strlen(kMarker)) == 0;
  }
  return !trap.failed() && xwayland;
}

// The answer for the shared connection, guarded by the display lock that
// every caller holds. A forked child opens a connection of its own, which is
// looked at afresh; the shared connection is never closed in a process that
// goes on, so its address names no other connection later.
struct Known {
  Display* dpy = nullptr;
  pid_t pid = 0;
  bool wayland = false;
};
Known known;

std::string display_name(Display* dpy) {
  const char* name = DisplayString(dpy);
  return name != nullptr && *name != '\0' ? name : "this one";
}

}  // namespace

bool is_wayland_x_server(Display* dpy) {
  const pid_t pid = ::getpid();
  if (known.dpy != dpy || known.pid != pid) {
    known = Known{dpy, pid, has_xwayland_extension(dpy) || has_xwayland_outputs(dpy)};
  }
  return known.wayland;
}

std::string wayland_x_server_words() {
  DisplayLock lock;
  return "the display " + display_name(lock.display()) +
         " is the X server of a Wayland session (Xwayland), which holds the windows of X "
         "programs only";
}

void require_screen_pixels(Display* dpy) {
  if (!is_wayland_x_server(dpy)) return;
  throw core::Unsupported(wayland_x_server_words() +
                          ": its root window is not the screen, and what Wayland programs show "
                          "there reads black, so the screen's pixels cannot be read; run the "
                          "script in an X11 session, or on a virtual X server (Xvfb)");
}

void require_pointer_reach(int x, int y) {
  DisplayLock lock;
  Display* dpy = lock.display();
  if (!is_wayland_x_server(dpy)) return;
  const Window root = RootWindow(dpy, pointer_screen());
  Window child = None;
  int inside_x = 0, inside_y = 0;
  if (XTranslateCoordinates(dpy, root, root, x, y, &inside_x, &inside_y, &child) && child != None) {
    return;
  }
  throw core::Unsupported("no X window lies at the point (" + std::to_string(x) + ", " +
                          std::to_string(y) + "), and " + wayland_x_server_words() +
                          ": real pointer input reaches those windows only, not what a Wayland "
                          "program shows; run the script in an X11 session, or on a virtual X "
                          "server (Xvfb)");
}

void require_pointer_reach_here() {
  int x = 0, y = 0;
  {
    DisplayLock lock;
    Display* dpy = lock.display();
    if (!is_wayland_x_server(dpy)) return;
    Window root = None, child = None;
    int window_x = 0, window_y = 0;
    unsigned int mask = 0;
    XQueryPointer(dpy, RootWindow(dpy, pointer_screen()), &root, &child, &x, &y, &window_x, &window_y,
                  &mask);
  }
  require_pointer_reach(x, y);
}

int program_at(int x, int y) {
  DisplayLock lock;
  const WindowId at = windows_at(pointer_screen(), x, y, 0).deepest;
  return at == 0 ? 0 : window_pid(lock.display(), static_cast<Window>(at));
}

}  // namespace qv::desktop::x11
