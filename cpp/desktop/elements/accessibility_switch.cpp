#include "desktop/elements/accessibility_switch.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "core/errors.hpp"

namespace qv::desktop::elements {

namespace {

constexpr const char* kService = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kInterface = "org.a11y.Status";
constexpr const char* kProperty = "IsEnabled";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// The launcher answers at once; a session bus that does not answer within
// this must not hold up the caller's start-up for long.
constexpr int kTimeoutMs = 3000;

struct ObjectUnref {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v != nullptr) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

[[noreturn]] void fail(GError* err, const char* what) {
  std::string msg = std::string("the accessibility switch: ") + what;
  if (err != nullptr) {
    msg += ": ";
    msg += err->message != nullptr ? err->message : "unknown error";
    g_error_free(err);
  }
  throw core::Error(msg);
}

// A private connection to the session bus, closed when it goes: the
// process's shared connection belongs to whatever toolkit the script uses.
class SessionBus {
 public:
  SessionBus() {
    GError* err = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (address == nullptr) fail(err, "no session bus");
    conn_.reset(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err));
    g_free(address);
    if (conn_ == nullptr) fail(err, "the session bus cannot be reached");
  }
  ~SessionBus() {
    if (conn_ != nullptr) g_dbus_connection_close_sync(conn_.get(), nullptr, nullptr);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  VariantPtr call(const char* method, GVariant* args, const GVariantType* reply_type) {
    GError* err = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(conn_.get(), kService, kPath, kProperties, method,
                                                 args, reply_type, G_DBUS_CALL_FLAGS_NONE,
                                                 kTimeoutMs, nullptr, &err));
    if (reply == nullptr) fail(err, method);
    return reply;
  }

 private:
  std::unique_ptr<GDBusConnection, ObjectUnref> conn_;
};

bool read_switch(SessionBus& bus) {
  VariantPtr reply = bus.call("Get", g_variant_new("(ss)", kInterface, kProperty),
                              G_VARIANT_TYPE("(v)"));
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  VariantPtr value(boxed);
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) fail(nullptr, "not a boolean");
  return g_variant_get_boolean(value.get()) != FALSE;
}

}  // namespace

bool accessibility_enabled() {
  SessionBus bus;
  return read_switch(bus);
}

bool enable_accessibility() {
  SessionBus bus;
  if (read_switch(bus)) return false;
  bus.call("Set",
           g_variant_new("(ssv)", kInterface, kProperty, g_variant_new_boolean(TRUE)), nullptr);
  return true;
}

}  // namespace qv::desktop::elements
