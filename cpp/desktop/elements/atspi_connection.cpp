#include "desktop/elements/atspi_connection.hpp"

#include <atspi/atspi.h>
#include <sys/time.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "desktop/elements/accessibility_bus.hpp"

namespace qv::desktop::elements {

namespace {

// libatspi's connection, with a reference of ours so that it can still be
// asked whether it is there once libatspi has let it go. None before the
// start. Guarded by the AT-SPI lock.
DBusConnection* session_bus = nullptr;

// Every program object libatspi made, with a reference of ours: libatspi's
// table keeps each for good, and the reference keeps those it drops from
// the table, and the one it drops a reference too many of (below), alive.
// Guarded by a lock of its own: libatspi makes them inside whatever call of
// it needs one, whoever makes that call.
std::mutex& made_mutex() {
  static std::mutex m;
  return m;
}

std::vector<AtspiApplication*>& made() {
  static auto* objects = new std::vector<AtspiApplication*>();
  return *objects;
}

void (*libatspi_constructed)(GObject*) = nullptr;

void note_made(GObject* object) {
  libatspi_constructed(object);
  std::lock_guard guard(made_mutex());
  made().push_back(ATSPI_APPLICATION(g_object_ref(object)));
}

// Before libatspi makes its first program object.
void note_every_program() {
  [[maybe_unused]] static const bool noted = [] {
    auto* cls = G_OBJECT_CLASS(g_type_class_ref(atspi_application_get_type()));
    libatspi_constructed = cls->constructed;
    cls->constructed = note_made;
    return true;
  }();
}

std::vector<AtspiApplication*> programs_made() {
  std::lock_guard guard(made_mutex());
  return made();
}

bool is_registry(const AtspiApplication* app) {
  return app->bus_name != nullptr && std::strcmp(app->bus_name, "org.a11y.atspi.Registry") == 0;
}

// Disposes every program object, with the elements it holds, and stops
// libatspi. atspi_exit disposes the registry's object itself, through the
// desktop, whose children it reads after that: the desktop is left whole
// for it. A program's disposal closes its own connection (libatspi's
// direct one to the program), which no bus restart ends.
void stop_atspi() {
  for (AtspiApplication* app : programs_made()) {
    if (app->bus != nullptr && !(is_registry(app) && app->root != nullptr)) g_object_run_dispose(G_OBJECT(app));
  }
  atspi_exit();
  dbus_connection_unref(session_bus);
  session_bus = nullptr;
}

// Makes every disposed program object over as libatspi makes one for a name
// it has not met, on `bus`: no element, no toolkit named yet. The direct
// connection libatspi asks a new program for is left out; calls go through
// the bus.
void renew_programs(DBusConnection* bus) {
  for (AtspiApplication* app : programs_made()) {
    if (app->bus != nullptr) continue;
    if (app->hash == nullptr) app->hash = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_object_unref);
    app->bus = dbus_connection_ref(bus);
    app->cache = ATSPI_CACHE_UNDEFINED;
    gettimeofday(&app->time_added, nullptr);
    g_clear_pointer(&app->toolkit_name, g_free);
    g_clear_pointer(&app->toolkit_version, g_free);
    g_clear_pointer(&app->atspi_version, g_free);
    g_object_set_data(G_OBJECT(app), kProcessIdKey, nullptr);
    // libatspi's first look at the desktop enters the registry once more,
    // under its name on the bus, without a reference, and in place of what
    // that name held: on a new bus that gave the registry its old name, the
    // registry's object itself, whose reference it then drops. One more is
    // taken at each start on a new bus; where none is dropped, it costs
    // nothing, as the table keeps the object for good.
    if (is_registry(app)) g_object_ref(app);
  }
}

}  // namespace

bool connect_atspi(GMainContext* ctx) {
  if (session_bus != nullptr) {
    if (dbus_connection_get_is_connected(session_bus)) return false;
    // Until another bus runs, libatspi stays on the one that went away,
    // where calls fail at once. libatspi's own search connects to the next.
    require_accessibility_bus();
    stop_atspi();
  }
  note_every_program();
  if (!atspi_is_initialized()) {
    require_accessibility_bus();
    // The bus found just now went away before libatspi took it: libatspi
    // would end the process at any later call. Stopped, it starts again at
    // the next.
    if (atspi_init() == 2) {
      atspi_exit();
      raise_no_accessibility_bus();
    }
  }
  DBusConnection* bus = atspi_get_a11y_bus();
  session_bus = dbus_connection_ref(bus);
  // Once set, libatspi keeps its main context for a connection it makes
  // anew, but starts that connection on the default one.
  atspi_set_main_context(ctx);
  atspi_dbus_connection_setup_with_g_main(bus, ctx);
  renew_programs(bus);
  return true;
}

void require_connected_bus() {
  if (session_bus != nullptr && !dbus_connection_get_is_connected(session_bus)) require_accessibility_bus();
}

}  // namespace qv::desktop::elements
