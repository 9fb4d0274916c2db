#pragma once
// What the engine can read and reach through X on its display. The X server
// that a Wayland compositor runs for X programs (Xwayland, rootless, as
// Wayland desktops start it) holds only the X programs' windows: its root
// window is not the screen (what Wayland programs show there reads black),
// and input made through XTest goes to X windows only, never to a Wayland
// program's window. Every read of the screen's pixels and all real pointer
// input ask here first; on any other X server the answers cost nothing
// after the first (the server is looked at once per connection).
#include <X11/Xlib.h>

#include <string>

namespace qv::desktop::x11 {

// Whether `dpy` is an Xwayland server: it names itself by the XWAYLAND
// extension (Xwayland 23.1 and later) or by the names of its RandR outputs
// (XWAYLAND0, ...). The caller holds the DisplayLock of the shared
// connection; the answer is kept for that connection.
bool is_wayland_x_server(Display* dpy);

// Raises core::Unsupported, before anything is read, when the root window
// of `dpy` does not show the screen (an Xwayland server). For every grab of
// a root window's pixels; the caller holds the DisplayLock.
void require_screen_pixels(Display* dpy);

// Raises core::Unsupported, before the pointer moves, when real pointer
// input at the point (x, y) of the pointer's screen would reach no window:
// on an Xwayland server, a point where X shows no window of its own. Takes
// the DisplayLock.
void require_pointer_reach(int x, int y);

// The same where the pointer is, for input that does not move it first.
void require_pointer_reach_here();

// The process of the X program whose window takes real pointer input at
// the point (x, y) of the pointer's screen, as X stacks its windows (the
// deepest window there); 0 where no window lies or nothing tells. Takes the
// DisplayLock.
int program_at(int x, int y);

// The words that say what the display is and what to run instead, for the
// errors of other units that find a Wayland program's window out of reach.
std::string wayland_x_server_words();

}  // namespace qv::desktop::x11
