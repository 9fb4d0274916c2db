#pragma once
// Where a top-level window lies on the screen, and the sizes it may take.
// Its rectangle is the outer one: the window manager's frame and the
// window's own X border included, the area the window covers, which is also
// what a move places and a resize sizes. Callers hold the DisplayLock.
#include <optional>
#include <vector>

#include <X11/Xlib.h>

#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

struct WindowGeometry {
  Rect outer;   // frame and border included, root coordinates
  Rect client;  // the window's own area, inside its border, root coordinates
};

// Where a window's own area lies on its screen, from two requests (its
// geometry and where its corner lies on its screen's root): what
// window_geometry reads besides (attributes, the frame) left out. None when
// the window has gone. Takes the DisplayLock.
std::optional<Rect> client_area(WindowId w);

// The area of the window manager's frame window around `w` as the server
// has it, its border included: the outermost ancestor of `w` below the
// root. It may reach past the sides the manager declares for its frame
// (_NET_FRAME_EXTENTS): mutter's holds invisible borders to resize by. None
// where `w` is a child of the root or has gone. Takes the DisplayLock.
std::optional<Rect> manager_frame_area(WindowId w);

// The sides of the client area that a program drawing its own decorations
// leaves for its shadow (_GTK_FRAME_EXTENTS: left, right, top, bottom); all
// zero when it declares none. Takes the DisplayLock.
struct Margins {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const Margins&) const = default;
};
Margins shadow_margins(WindowId w);
// The sides that the window's `property` declares (_NET_FRAME_EXTENTS,
// _GTK_FRAME_EXTENTS: left, right, top, bottom); none when it is unset or a
// side is none a window could have (bounded_cardinals). Callers hold the
// DisplayLock.
std::optional<Margins> declared_sides(Display* dpy, Window w, const char* property);
// The same for the items read of such a property (kSidesItems asked for, so
// that a longer one shows).
std::optional<Margins> sides_of(const std::vector<unsigned long>& items);
constexpr long kSidesItems = 5;

struct ScreenSize {
  int width = 0;
  int height = 0;
};
// The root window's size as the server has it now (DisplayWidth keeps the
// size of the moment the connection opened). Takes the DisplayLock.
ScreenSize screen_size();
// The same as a rectangle at (0, 0), for a caller that holds the lock.
Rect screen_area(Display* dpy, Window root);

// In the coordinates of the window's own screen (screens.hpp); none when the
// window has gone.
std::optional<WindowGeometry> window_geometry(Display* dpy, Window w);
// The same, taking the DisplayLock itself. Many windows' at once:
// window_reads.hpp.
std::optional<WindowGeometry> window_geometry(WindowId w);

// The sizes a window asks the window manager to keep its client area to
// (WM_NORMAL_HINTS): a base size plus whole steps (a terminal's character
// cells), within a minimum and a maximum (0: none). ICCCM: a base size
// missing is the minimum, and the other way round. A pair with a side past
// what X carries for a window counts as missing. A toolkit keeps its window
// to them itself where no window manager runs (GTK sizes it back).
struct SizeSteps {
  int base_width = 0, base_height = 0;
  int width_step = 1, height_step = 1;
  int min_width = 0, min_height = 0;
  int max_width = 0, max_height = 0;
};
// Steps of 1 and no limits for a window that asks for none. Callers hold the
// DisplayLock.
SizeSteps size_steps(Display* dpy, Window w);
// Whether a client area of `got_*` is what a window manager that keeps to
// `steps` makes of a request for `asked_*`: the request taken within the
// minimum and maximum, or a size of whole steps less than a step from it.
// Window managers round down or to the nearest step, before or after they
// apply the limits, and some keep to no steps at all.
bool keeps_to_steps(const SizeSteps& steps, int asked_width, int asked_height, int got_width,
                    int got_height);

}  // namespace qv::desktop::x11
