/*
 * Makes blocking D-Bus calls over a connection that is opened for one object and closed with it.
 * Property reads and writes are ordinary method calls on the Properties interface, so they share
 * the timeout and error handling of call(). GLib failures go through one helper, which turns them
 * into a core::Error that opens with the subject.
 */
#include "desktop/session/session_bus.hpp"

#include <utility>

#include "core/errors.hpp"

namespace qv::desktop::session {

namespace {

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

}  // namespace

// Takes ownership of err: its message is copied into the text before it is freed, so callers must
// not touch it afterwards.
void SessionBus::fail(GError* err, const std::string& what) const {
  std::string msg = subject_ + ": " + what;
  if (err != nullptr) {
    msg += ": ";
    msg += err->message != nullptr ? err->message : "unknown error";
    g_error_free(err);
  }
  throw core::Error(msg);
}

SessionBus::SessionBus(std::string subject, int timeout_ms, GBusType bus)
    : subject_(std::move(subject)), timeout_ms_(timeout_ms) {
  GError* err = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(bus, nullptr, &err);
  if (address == nullptr) fail(err, bus == G_BUS_TYPE_SYSTEM ? "no system bus" : "no session bus");
  conn_.reset(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err));
  // Freed before the check, because fail() throws and the address would leak.
  g_free(address);
  if (conn_ == nullptr) {
    fail(err, bus == G_BUS_TYPE_SYSTEM ? "the system bus cannot be reached" : "the session bus cannot be reached");
  }
}

SessionBus::~SessionBus() {
  // A moved-from object holds no connection and has nothing to close.
  if (conn_ != nullptr) g_dbus_connection_close_sync(conn_.get(), nullptr, nullptr);
}

VariantPtr SessionBus::call(const char* service, const char* path, const char* interface, const char* method,
                            GVariant* args, const GVariantType* reply_type) {
  GError* err = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(conn_.get(), service, path, interface, method, args, reply_type,
                                               G_DBUS_CALL_FLAGS_NONE, timeout_ms_, nullptr, &err));
  if (reply == nullptr) fail(err, method);
  return reply;
}

VariantPtr SessionBus::property(const char* service, const char* path, const char* interface, const char* name) {
  VariantPtr reply =
      call(service, path, kProperties, "Get", g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"));
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  // g_variant_get hands out a new reference for "v", so the value outlives the reply that carried
  // it.
  return VariantPtr(boxed);
}

void SessionBus::set_property(const char* service, const char* path, const char* interface, const char* name,
                              GVariant* value) {
  // The reply is dropped whatever its type, but a failed write still raises from call().
  call(service, path, kProperties, "Set", g_variant_new("(ssv)", interface, name, value), nullptr);
}

}  // namespace qv::desktop::session
