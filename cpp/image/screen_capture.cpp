#include "image/screen_capture.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "desktop/elements/element_screen.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/grab.hpp"
#include "image/image_file.hpp"

namespace qv::image {

core::Picture grab_screen(const desktop::Rect& area) {
  desktop::x11::DisplayLock lock;
  const desktop::Rect clipped =
      desktop::intersect(area, desktop::x11::screen_area(lock.display(), lock.root()));
  if (clipped.width <= 0 || clipped.height <= 0) {
    throw core::InvalidArgument("the area lies outside the screen");
  }
  return desktop::x11::grab_area(lock.display(), lock.root(), clipped);
}

bool capture_element_to_file(const desktop::elements::Element& e, const std::string& path, int x,
                             int y, int width, int height, const core::InterruptCheck& check) {
  const desktop::Rect r = desktop::elements::bounding_rectangle(e);
  const desktop::Rect area =
      (width != 0 && height != 0) ? desktop::Rect{r.left + x, r.top + y, width, height} : r;
  if (area.width <= 0 || area.height <= 0) return false;
  // The element's own screen, and only while its window shows there.
  const desktop::elements::ElementScreen screen = desktop::elements::screen_showing(e);
  const desktop::Rect clipped = desktop::intersect(area, screen.area);
  if (clipped.width <= 0 || clipped.height <= 0) return false;
  core::Picture image;
  {
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    image = desktop::x11::grab_area(dpy, RootWindow(dpy, screen.number), clipped,
                                    DefaultVisual(dpy, screen.number), DefaultDepth(dpy, screen.number));
  }
  save_image(image, path, check);
  return true;
}

}  // namespace qv::image
