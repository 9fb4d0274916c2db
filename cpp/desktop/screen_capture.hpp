#pragma once
// Screen grabs and image files.
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/elements/element.hpp"

namespace qv::desktop {

// A grabbed area: 8-bit BGR, rows packed.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};
ScreenSize screen_size();

// The area of the screen, clipped to the screen; an area wholly outside it
// raises core::InvalidArgument.
Image grab_screen(const Rect& area);

// Writes the image in the format its extension names (.png, .jpg, .jpeg,
// .bmp, .tif, .tiff, .webp ...), through a temporary file beside `path` and a
// rename. Raises core::InvalidArgument for an unknown extension and
// core::SystemError when the file cannot be written.
void save_image(const Image& image, const std::string& path);

// The element's rectangle, or the part (x, y, width, height) of it counted
// from its corner when width and height are not 0, grabbed and saved.
// Returns false when there is nothing to grab (an empty rectangle).
bool capture_element(const elements::Element& e, const std::string& path, int x, int y, int width,
                     int height);

}  // namespace qv::desktop
