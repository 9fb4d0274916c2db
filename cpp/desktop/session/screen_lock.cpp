#include "desktop/session/screen_lock.hpp"

#include <string_view>

#include "core/errors.hpp"
#include "desktop/session/session_bus.hpp"
#include "desktop/session/window_manager.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/window_pid.hpp"

namespace qv::desktop::session {

namespace {

// A locker answers at once; one that hangs must not hold up a refusal that
// is already certain.
constexpr int kTimeoutMs = 500;

// Who may say that the display is locked.
enum class Owner {
  WindowManager,  // the shell that draws the shield is the screen's window manager
  DisplayClient,  // a locker shows its lock through a connection to the display
};

struct ScreenSaverService {
  const char* name;
  const char* path;
  const char* interface;
  const char* words;
  Owner owner;
};

// GNOME Shell serves its lock under a bus name of its own, and leaves
// org.gnome.ScreenSaver to a service of another process where it has one.
constexpr ScreenSaverService kScreenSavers[] = {
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
     "GNOME Shell's screen shield, as org.gnome.ScreenSaver says, has locked the screen", Owner::WindowManager},
    {"org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
     "GNOME Shell's screen shield, as org.gnome.Shell.ScreenShield says, has locked the screen",
     Owner::WindowManager},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "the desktop's screen locker, as org.freedesktop.ScreenSaver says, has locked the screen",
     Owner::DisplayClient},
};

bool has_owner(SessionBus& bus, const char* name) {
  const VariantPtr owned = bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"));
  gboolean yes = FALSE;
  g_variant_get(owned.get(), "(b)", &yes);
  return yes != FALSE;
}

// The process that owns `name`; raises where nobody does.
int owner_process(SessionBus& bus, const char* name) {
  const VariantPtr owner = bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"));
  guint32 pid = 0;
  g_variant_get(owner.get(), "(u)", &pid);
  return static_cast<int>(pid);
}

bool locks_this_display(Owner owner, int pid, int screen) {
  x11::DisplayLock lock;
  Display* dpy = lock.display();
  if (owner == Owner::DisplayClient) return x11::is_client_process(dpy, pid);
  if (screen < 0 || screen >= ScreenCount(dpy)) return false;
  const int wm = window_manager(dpy, RootWindow(dpy, screen)).pid;
  return wm != 0 && wm == pid;
}

bool active(SessionBus& bus, const ScreenSaverService& s, int screen) {
  if (!locks_this_display(s.owner, owner_process(bus, s.name), screen)) return false;
  const VariantPtr answer = bus.call(s.name, s.path, s.interface, "GetActive", nullptr, G_VARIANT_TYPE("(b)"));
  gboolean yes = FALSE;
  g_variant_get(answer.get(), "(b)", &yes);
  return yes != FALSE;
}

// The session's X display, as its display manager told logind: none for a
// session on a text console or over ssh, whose lock is no display's.
bool logind_locked() {
  constexpr const char* kLogind = "org.freedesktop.login1";
  constexpr const char* kSession = "/org/freedesktop/login1/session/auto";
  constexpr const char* kInterface = "org.freedesktop.login1.Session";
  SessionBus system("logind", kTimeoutMs, G_BUS_TYPE_SYSTEM);
  if (!has_owner(system, kLogind)) return false;
  const VariantPtr hint = system.property(kLogind, kSession, kInterface, "LockedHint");
  if (!g_variant_is_of_type(hint.get(), G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(hint.get()) == FALSE) {
    return false;
  }
  const VariantPtr shown = system.property(kLogind, kSession, kInterface, "Display");
  if (!g_variant_is_of_type(shown.get(), G_VARIANT_TYPE_STRING)) return false;
  const std::string_view on = g_variant_get_string(shown.get(), nullptr);
  if (on.empty()) return false;
  x11::DisplayLock lock;
  const char* ours = DisplayString(lock.display());
  return ours != nullptr && x11::display_of(on) == x11::display_of(ours);
}

}  // namespace

const char* screen_locked_by(int screen) {
  try {
    SessionBus bus("the screen lock", kTimeoutMs);
    for (const ScreenSaverService& s : kScreenSavers) {
      try {
        if (active(bus, s, screen)) return s.words;
      } catch (const core::Error&) {
        // A service that nobody owns, or that does not answer, says nothing.
      }
    }
  } catch (const core::Error&) {
    // No session bus.
  }
  try {
    if (logind_locked()) return "logind, as the session's LockedHint says, has locked the screen";
  } catch (const core::Error&) {
    // No system bus, or no session of logind's for this process.
  }
  return nullptr;
}

}  // namespace qv::desktop::session
