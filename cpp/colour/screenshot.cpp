/*
 * Captures the screen or a box of it and writes the picture to a file, with the overlays hidden
 * only during the capture.
 */
#include "colour/screenshot.hpp"

#include <climits>

#include "colour/hidden_overlays.hpp"
#include "core/errors.hpp"
#include "desktop/x11/geometry.hpp"
#include "image/area_capture.hpp"
#include "image/image_file.hpp"

namespace qv::colour {

void save_screenshot(const std::string& path, const std::optional<Box>& box,
                     const std::vector<unsigned long>& overlays, const core::InterruptCheck& check) {
  const desktop::x11::ScreenSize screen = desktop::x11::screen_size();
  const Box b = box.value_or(Box{0, 0, screen.width, screen.height});
  // Widened before subtracting: edges at -2000000000 and 2000000000 give 4000000000, which the
  // test below refuses before the casts to int.
  const long long width = static_cast<long long>(b.right) - b.left;
  const long long height = static_cast<long long>(b.bottom) - b.top;
  if (b.left < INT_MIN || b.left > INT_MAX || b.top < INT_MIN || b.top > INT_MAX ||
      width > INT_MAX || height > INT_MAX) {
    throw core::InvalidArgument("the screenshot box lies beyond what the screen can address");
  }
  const desktop::Rect area{static_cast<int>(b.left), static_cast<int>(b.top),
                           static_cast<int>(width), static_cast<int>(height)};
  core::Picture picture;
  {
    // Destroyed at the end of this block, so the overlays are back before the file is written.
    const HiddenOverlays hidden(overlays, area);
    picture = image::capture_screen_area(area);
  }
  image::save_image(picture, path, check);
}

}  // namespace qv::colour
