#include "desktop/screen_capture.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/grab.hpp"

namespace qv::desktop {
namespace {

// The root's size as the server has it now (DisplayWidth keeps the size of
// the moment the connection opened).
Rect screen_rect(Display* dpy, Window root) {
  Window root_ret = 0;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(dpy, root, &root_ret, &x, &y, &w, &h, &border, &depth)) {
    throw core::Error("cannot read the screen's size");
  }
  return Rect{0, 0, static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

ScreenSize screen_size() {
  x11::DisplayLock lock;
  const Rect r = screen_rect(lock.display(), lock.root());
  return ScreenSize{r.width, r.height};
}

Image grab_screen(const Rect& area) {
  x11::DisplayLock lock;
  const Rect clipped = intersect(area, screen_rect(lock.display(), lock.root()));
  if (clipped.width <= 0 || clipped.height <= 0) {
    throw core::InvalidArgument("the area lies outside the screen");
  }
  return x11::grab_area(lock.display(), lock.root(), clipped);
}

bool capture_element(const elements::Element& e, const std::string& path, int x, int y, int width,
                     int height) {
  const Rect r = elements::bounding_rectangle(e);
  const Rect area =
      (width != 0 && height != 0) ? Rect{r.left + x, r.top + y, width, height} : r;
  if (area.width <= 0 || area.height <= 0) return false;
  Image image;
  {
    x11::DisplayLock lock;
    const Rect clipped = intersect(area, screen_rect(lock.display(), lock.root()));
    if (clipped.width <= 0 || clipped.height <= 0) return false;
    image = x11::grab_area(lock.display(), lock.root(), clipped);
  }
  save_image(image, path);
  return true;
}

}  // namespace qv::desktop
