/*
 * Reads from the X server where windows lie and what sizes they may take, and judges a resulting
 * size against those rules. The functions that take a Display run under a DisplayLock their caller
 * holds; those that take only a WindowId lock for themselves. A window that is gone or declares
 * nothing yields an empty optional or default values, while an unreadable root throws. What
 * size_steps reads is what keeps_to_steps later compares with, without asking X again.
 */
#include "desktop/x11/geometry.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/window_reads.hpp"

namespace qv::desktop::x11 {
Rect screen_area(Display* dpy, Window root) {
  Window root_ret = 0;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  // Zero means the request failed; throwing keeps the zero-initialised width and height from
  // passing for a real screen size.
  if (!XGetGeometry(dpy, root, &root_ret, &x, &y, &w, &h, &border, &depth)) {
    throw core::Error("cannot read the screen's size");
  }
  return Rect{0, 0, static_cast<int>(w), static_cast<int>(h)};
}

ScreenSize screen_size() {
  DisplayLock lock;
  const Rect r = screen_area(lock.display(), lock.root());
  return ScreenSize{r.width, r.height};
}

std::optional<WindowGeometry> window_geometry(Display* dpy, Window w) {
  if (w == 0) return std::nullopt;
  // A batch of one: front() relies on read_windows giving an entry for the window asked, whose own
  // optional carries the missing case.
  return read_windows(dpy, {w}, WindowReads::Place).front().geometry;
}

std::optional<WindowGeometry> window_geometry(WindowId w) {
  DisplayLock lock;
  return window_geometry(lock.display(), static_cast<Window>(w));
}

std::optional<Margins> declared_sides(Display* dpy, Window w, const char* property) {
  return sides_of(long_property(dpy, w, atom(dpy, property), XA_CARDINAL, kSidesItems));
}

std::optional<Margins> sides_of(const std::vector<unsigned long>& items) {
  // The fixed indexes below need four items, and each must be within the bound before it is
  // narrowed from unsigned long to int.
  const auto sides = bounded_items(items, 4, kMostWindowPixels);
  if (!sides) return std::nullopt;
  return Margins{static_cast<int>((*sides)[0]), static_cast<int>((*sides)[1]), static_cast<int>((*sides)[2]),
                 static_cast<int>((*sides)[3])};
}

std::optional<Rect> client_area(WindowId w) {
  DisplayLock lock;
  Display* dpy = lock.display();
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  // The order of the tests matters: XGetGeometry fills in root, which the translation then needs.
  // It also sets x and y relative to the parent, and XTranslateCoordinates replaces them with
  // where the window's own (0, 0), inside its border, lies on the root.
  if (w == 0 || !XGetGeometry(dpy, static_cast<Window>(w), &root, &x, &y, &width, &height, &border,
                              &depth) ||
      !XTranslateCoordinates(dpy, static_cast<Window>(w), root, 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return Rect{x, y, static_cast<int>(width), static_cast<int>(height)};
}

std::optional<Rect> manager_frame_area(WindowId w) {
  DisplayLock lock;
  Display* dpy = lock.display();
  const auto outermost = w != 0 ? outermost_window(dpy, static_cast<Window>(w)) : std::nullopt;
  if (!outermost || *outermost == static_cast<Window>(w)) return std::nullopt;
  Window root = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  // A child of the root: its place is in the root's coordinates already.
  if (!XGetGeometry(dpy, *outermost, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
  const int b = static_cast<int>(border);
  // X gives the position of the border's outer corner but a size without the border, so only the
  // size grows: a width of 800 with a border of 2 becomes 804 at the same x.
  return Rect{x, y, static_cast<int>(width) + 2 * b, static_cast<int>(height) + 2 * b};
}

Margins shadow_margins(WindowId w) {
  DisplayLock lock;
  return declared_sides(lock.display(), static_cast<Window>(w), "_GTK_FRAME_EXTENTS").value_or(Margins{});
}

namespace {

// A size that the window declares, when X could carry it.
bool sane_size(int v) { return v >= 0 && v <= kMostWindowPixels; }

}  // namespace

SizeSteps size_steps(Display* dpy, Window w) {
  SizeSteps s;
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(dpy, w, &hints, &supplied)) return s;
  // Any client may write the hints: a pair of which one side is past what X
  // carries counts as not declared.
  const bool has_min = (hints.flags & PMinSize) && sane_size(hints.min_width) && sane_size(hints.min_height);
  const bool has_base = (hints.flags & PBaseSize) && sane_size(hints.base_width) && sane_size(hints.base_height);
  if (has_min) {
    s.min_width = hints.min_width;
    s.min_height = hints.min_height;
  } else if (has_base) {
    s.min_width = hints.base_width;
    s.min_height = hints.base_height;
  }
  // Runs after the minimum is settled, since a missing base copies it: a minimum of 200 by 100
  // alone makes the steps count from 200 by 100, and with neither pair declared both stay 0.
  if (has_base) {
    s.base_width = hints.base_width;
    s.base_height = hints.base_height;
  } else {
    s.base_width = s.min_width;
    s.base_height = s.min_height;
  }
  if ((hints.flags & PMaxSize) && sane_size(hints.max_width) && sane_size(hints.max_height)) {
    s.max_width = hints.max_width;
    s.max_height = hints.max_height;
  }
  if ((hints.flags & PResizeInc) && sane_size(hints.width_inc) && sane_size(hints.height_inc)) {
    // An increment of 0 passes sane_size, but keeps_to_side divides by the step, so it is raised
    // to 1.
    s.width_step = std::max(hints.width_inc, 1);
    s.height_step = std::max(hints.height_inc, 1);
  }
  return s;
}

namespace {

// Judges one side. With a base of 10, a step of 8 and no limits, a request for 100 accepts 98 (2
// away, 88 is whole steps) and 106 (6 away, 96 is whole steps), but not 90, which is 10 away. With
// a step of 1 only the wanted size itself passes.
bool keeps_to_side(int asked, int got, int base, int step, int least, int most) {
  int wanted = std::max(asked, least);
  // A maximum below the minimum is no limit a window manager can keep to.
  if (most > 0 && most >= least) wanted = std::min(wanted, most);
  if (got == wanted) return true;
  return std::abs(got - wanted) < step && (got - base) % step == 0;
}

}  // namespace

bool keeps_to_steps(const SizeSteps& steps, int asked_width, int asked_height, int got_width,
                    int got_height) {
  return keeps_to_side(asked_width, got_width, steps.base_width, steps.width_step, steps.min_width,
                       steps.max_width) &&
         keeps_to_side(asked_height, got_height, steps.base_height, steps.height_step, steps.min_height,
                       steps.max_height);
}

}  // namespace qv::desktop::x11
