#include "image/screen_capture.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/drawable_pixels.hpp"
#include "desktop/x11/geometry.hpp"
#include "image/area_capture.hpp"
#include "image/image_file.hpp"

namespace qv::image {

core::Picture grab_screen(const desktop::Rect& area) {
  desktop::x11::DisplayLock lock;
  const desktop::Rect clipped =
      desktop::intersect(area, desktop::x11::screen_area(lock.display(), lock.root()));
  if (clipped.width <= 0 || clipped.height <= 0) {
    throw core::InvalidArgument("the area lies outside the screen");
  }
  return desktop::x11::drawable_pixels(lock.display(), lock.root(), clipped);
}

bool capture_element_to_file(const desktop::elements::Element& e, const std::string& path, int x,
                             int y, int width, int height, const core::InterruptCheck& check) {
  const desktop::Rect r = desktop::elements::bounding_rectangle(e);
  const desktop::Rect area =
      (width != 0 && height != 0) ? desktop::Rect{r.left + x, r.top + y, width, height} : r;
  if (area.width <= 0 || area.height <= 0) return false;
  // The size asked for, black off the screen, as every capture: each pixel
  // stays at the element's own offset wherever the screen cuts it.
  save_image(capture_element_screen_area(e, area), path, check);
  return true;
}

}  // namespace qv::image
