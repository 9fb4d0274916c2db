#pragma once
// The accessibility bus, which every element comes through. libatspi ends
// the whole process (g_error, SIGABRT) at its first call when it finds no
// bus, and a failed start stays failed in it for good: so the bus is looked
// for first, the way libatspi looks (AT_SPI_BUS_ADDRESS, the AT_SPI_BUS
// property of the X root window, the service org.a11y.Bus on the session
// bus, which starts the bus's launcher where it can), and libatspi is started
// only once it is there. Nothing is kept of a failure: once the bus runs,
// the same process reads elements, and once the bus it used went away and
// another runs, it reads them there (atspi_connection.hpp).
namespace qv::desktop::elements {

// Raises core::Error, saying how to start the bus, when libatspi would find
// none. The caller holds the AT-SPI lock, and libatspi is not started or
// its bus went away.
void require_accessibility_bus();
// The same error, for a bus that went away after it was found.
[[noreturn]] void raise_no_accessibility_bus();

}  // namespace qv::desktop::elements
