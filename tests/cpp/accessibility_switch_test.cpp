// The session's accessibility switch. Run under scripts/desktop, which
// starts the session with the switch on; each test leaves it on.
#include "desktop/elements/accessibility_switch.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/errors.hpp"

namespace qv::desktop::elements {
namespace {

// Sets the switch as another program of the session would.
void set_switch(bool on) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  ASSERT_NE(bus, nullptr) << err->message;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &err);
  ASSERT_NE(reply, nullptr) << err->message;
  g_variant_unref(reply);
  g_object_unref(bus);
}

TEST(AccessibilitySwitch, IsTurnedOnOnceWhenOff) {
  set_switch(false);
  EXPECT_FALSE(accessibility_enabled());
  EXPECT_TRUE(enable_accessibility());
  EXPECT_TRUE(accessibility_enabled());
  // Already on: nothing to do.
  EXPECT_FALSE(enable_accessibility());
  EXPECT_TRUE(accessibility_enabled());
}

TEST(AccessibilitySwitch, ASessionWithoutABusIsAnError) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(saved, nullptr);
  const std::string address = saved;
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-no-bus", 1);
  EXPECT_THROW(enable_accessibility(), core::Error);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  EXPECT_TRUE(accessibility_enabled());
}

}  // namespace
}  // namespace qv::desktop::elements
