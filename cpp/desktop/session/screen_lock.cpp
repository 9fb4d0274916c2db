#include "desktop/session/screen_lock.hpp"

#include "core/errors.hpp"
#include "desktop/session/session_bus.hpp"

namespace qv::desktop::session {

namespace {

// A locker answers at once; one that hangs must not hold up a refusal that
// is already certain.
constexpr int kTimeoutMs = 500;

struct ScreenSaverService {
  const char* name;
  const char* path;
  const char* words;
};

constexpr ScreenSaverService kScreenSavers[] = {
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
     "GNOME Shell's screen shield, as org.gnome.ScreenSaver says, has locked the screen"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
     "the desktop's screen locker, as org.freedesktop.ScreenSaver says, has locked the screen"},
};

bool has_owner(SessionBus& bus, const char* name) {
  const VariantPtr owned = bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"));
  gboolean yes = FALSE;
  g_variant_get(owned.get(), "(b)", &yes);
  return yes != FALSE;
}

bool active(SessionBus& bus, const ScreenSaverService& s) {
  if (!has_owner(bus, s.name)) return false;
  const VariantPtr answer = bus.call(s.name, s.path, s.name, "GetActive", nullptr, G_VARIANT_TYPE("(b)"));
  gboolean yes = FALSE;
  g_variant_get(answer.get(), "(b)", &yes);
  return yes != FALSE;
}

bool logind_locked() {
  SessionBus system("logind", kTimeoutMs, G_BUS_TYPE_SYSTEM);
  if (!has_owner(system, "org.freedesktop.login1")) return false;
  const VariantPtr hint = system.property("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                          "org.freedesktop.login1.Session", "LockedHint");
  return g_variant_is_of_type(hint.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(hint.get()) != FALSE;
}

}  // namespace

const char* screen_locked_by() {
  try {
    SessionBus bus("the screen lock", kTimeoutMs);
    for (const ScreenSaverService& s : kScreenSavers) {
      try {
        if (active(bus, s)) return s.words;
      } catch (const core::Error&) {
        // A service that does not answer says nothing.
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
