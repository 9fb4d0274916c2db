/*
 * Copies pixels off the screen after clipping the wanted area to it, and for an element writes
 * them to an image file. The grabs run under a display lock.
 */
#include "desktop/screen_capture.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/grab.hpp"

namespace qv::desktop {
core::Picture grab_screen(const Rect& area) {
  x11::DisplayLock lock;
  const Rect clipped = intersect(area, x11::screen_area(lock.display(), lock.root()));
  if (clipped.width <= 0 || clipped.height <= 0) {
    throw core::InvalidArgument("the area lies outside the screen");
  }
  return x11::grab_area(lock.display(), lock.root(), clipped);
}

bool capture_element(const elements::Element& e, const std::string& path, int x, int y, int width,
                     int height) {
  const Rect r = elements::bounding_rectangle(e);
  // If either size is 0 the whole element is taken, and x and y are ignored.
  const Rect area =
      (width != 0 && height != 0) ? Rect{r.left + x, r.top + y, width, height} : r;
  if (area.width <= 0 || area.height <= 0) return false;
  // Declared outside the block so that the display lock is released before the image is written to
  // disk.
  core::Picture image;
  {
    x11::DisplayLock lock;
    const Rect clipped = intersect(area, x11::screen_area(lock.display(), lock.root()));
    if (clipped.width <= 0 || clipped.height <= 0) return false;
    image = x11::grab_area(lock.display(), lock.root(), clipped);
  }
  save_image(image, path);
  return true;
}

}  // namespace qv::desktop
