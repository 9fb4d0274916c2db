#include "desktop/elements/accessibility_bus.hpp"

#include <atspi/atspi.h>

#include "core/errors.hpp"

namespace qv::desktop::elements {

void require_accessibility_bus() {
  // libatspi's own search for the bus, which answers none rather than
  // ending the process, and is made afresh at every call until it finds
  // one; the connection it opens is the one its start-up then takes.
  if (atspi_get_a11y_bus() == nullptr) raise_no_accessibility_bus();
}

void raise_no_accessibility_bus() {
  throw core::Error(
      "the accessibility bus is not running, and every element comes through it: start it "
      "(desktop sessions start it with their accessibility service; by hand, "
      "/usr/libexec/at-spi-bus-launcher --launch-immediately &, on the session bus that "
      "DBUS_SESSION_BUS_ADDRESS names), then look again");
}

}  // namespace qv::desktop::elements
