#pragma once
// The session's accessibility switch: the property IsEnabled of
// org.a11y.Status on the object /org/a11y/bus of the service org.a11y.Bus,
// on the session bus. Chromium exports its accessible tree only while it is
// on (or when its own environment says so), and so does Qt unless forced;
// GTK exports regardless. Applications read the switch when they start.
namespace qv::desktop::elements {

// Whether the switch is on. Raises core::Error when the session bus or the
// accessibility bus's launcher cannot be reached.
bool accessibility_enabled();

// Turns the switch on when it is off, as assistive tools do; answers whether
// this call turned it on. Raises core::Error as above.
bool enable_accessibility();

}  // namespace qv::desktop::elements
