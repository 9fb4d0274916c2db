#include "desktop/session/shell_overview.hpp"

#include <optional>

#include "core/errors.hpp"
#include "desktop/session/session_bus.hpp"
#include "desktop/session/window_manager.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/keyboard_grab.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/screens.hpp"

namespace qv::desktop::session {

using x11::DisplayLock;

namespace {

constexpr const char* kShellName = "GNOME Shell";  // the _NET_WM_NAME of its check window
constexpr const char* kService = "org.gnome.Shell";
constexpr const char* kPath = "/org/gnome/Shell";
constexpr const char* kProperty = "OverviewActive";
// The shell answers on its main loop, between the frames it draws: on a
// loaded desktop with software rendering a second or more.
constexpr int kTimeoutMs = 3000;
constexpr double kPollSeconds = 0.02;

// The shell's object on the session bus, where the bus's org.gnome.Shell is
// the process `shell`.
class ShellLink {
 public:
  static std::optional<ShellLink> open(int shell) {
    try {
      ShellLink link;
      const VariantPtr owner =
          link.bus_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", kService), G_VARIANT_TYPE("(u)"));
      guint32 pid = 0;
      g_variant_get(owner.get(), "(u)", &pid);
      if (pid != static_cast<guint32>(shell)) return std::nullopt;
      return link;
    } catch (const core::Error&) {
      return std::nullopt;  // no session bus, or no shell on it
    }
  }

  // Whether the overview shows; none where the shell did not answer.
  std::optional<bool> open_now() {
    try {
      const VariantPtr value = bus_.property(kService, kPath, kService, kProperty);
      if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
      return g_variant_get_boolean(value.get()) != FALSE;
    } catch (const core::Error&) {
      return std::nullopt;
    }
  }

  bool close() {
    try {
      bus_.set_property(kService, kPath, kService, kProperty, g_variant_new_boolean(FALSE));
      return true;
    } catch (const core::Error&) {
      return false;
    }
  }

 private:
  ShellLink() : bus_("GNOME Shell's overview", kTimeoutMs) {}
  SessionBus bus_;
};

// The process of the GNOME Shell that manages the screen, as the X server
// knows its check window's client; 0 under another window manager.
int gnome_shell_process(int screen) {
  DisplayLock lock;
  Display* dpy = lock.display();
  if (screen < 0 || screen >= ScreenCount(dpy)) return 0;
  const WindowManager wm = window_manager(dpy, RootWindow(dpy, screen));
  if (wm.check == 0 || x11::text_property(dpy, wm.check, x11::atom(dpy, "_NET_WM_NAME")) != kShellName) return 0;
  return wm.pid;
}

std::optional<ShellLink> shell_of(int screen) {
  const int shell = gnome_shell_process(screen);
  return shell == 0 ? std::nullopt : ShellLink::open(shell);
}

}  // namespace

bool overview_open(int screen) {
  auto link = shell_of(screen);
  return link && link->open_now().value_or(false);
}

bool overview_over(WindowId w) {
  const auto screen = x11::screen_of_window(w);
  return screen && overview_open(*screen);
}

bool close_overview(int screen, double timeout_s, const core::InterruptCheck& check) {
  auto link = shell_of(screen);
  if (!link || !link->open_now().value_or(false) || !link->close()) return false;
  // The shell may answer before it has let go of its grabs, and drops a
  // request for the focus while it holds them; it tells the overview closed
  // once its windows are back in their places, and on a loaded desktop lets
  // go of the keyboard some frames later still.
  const core::Deadline deadline(timeout_s);
  while (link->open_now().value_or(false) && !deadline.expired()) {
    core::interruptible_sleep(kPollSeconds, check);
  }
  while (!deadline.expired()) {
    {
      DisplayLock lock;
      if (!x11::keyboard_grabbed_elsewhere(lock.display())) break;
    }
    core::interruptible_sleep(kPollSeconds, check);
  }
  return true;
}

}  // namespace qv::desktop::session
