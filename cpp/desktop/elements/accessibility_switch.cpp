#include "desktop/elements/accessibility_switch.hpp"

#include <string>

#include "core/errors.hpp"
#include "desktop/session/session_bus.hpp"

namespace qv::desktop::elements {

namespace {

constexpr const char* kService = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kInterface = "org.a11y.Status";
constexpr const char* kProperty = "IsEnabled";
// The launcher answers at once; a session bus that does not answer within
// this must not hold up the caller's start-up for long.
constexpr int kTimeoutMs = 3000;

constexpr const char* kSubject = "the accessibility switch";

bool read_switch(session::SessionBus& bus) {
  const session::VariantPtr value = bus.property(kService, kPath, kInterface, kProperty);
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
    throw core::Error(std::string(kSubject) + ": not a boolean");
  }
  return g_variant_get_boolean(value.get()) != FALSE;
}

}  // namespace

bool accessibility_enabled() {
  session::SessionBus bus(kSubject, kTimeoutMs);
  return read_switch(bus);
}

bool enable_accessibility() {
  session::SessionBus bus(kSubject, kTimeoutMs);
  if (read_switch(bus)) return false;
  bus.set_property(kService, kPath, kInterface, kProperty, g_variant_new_boolean(TRUE));
  return true;
}

}  // namespace qv::desktop::elements
