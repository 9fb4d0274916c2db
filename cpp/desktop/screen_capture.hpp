#pragma once
// Screen grabs and image files.
#include <string>

#include "core/picture.hpp"
#include "desktop/elements/element.hpp"

namespace qv::desktop {

// The area of the screen, clipped to the screen; an area wholly outside it
// raises core::InvalidArgument.
core::Picture grab_screen(const Rect& area);

// Writes the image in the format its extension names (.png, .jpg, .jpeg,
// .bmp, .tif, .tiff, .webp ...), through a temporary file beside `path` and a
// rename. Raises core::InvalidArgument for an unknown extension and
// core::SystemError when the file cannot be written.
void save_image(const core::Picture& image, const std::string& path);

// The element's rectangle, or the part (x, y, width, height) of it counted
// from its corner when width and height are not 0, grabbed and saved.
// Returns false when there is nothing to grab (an empty rectangle).
bool capture_element(const elements::Element& e, const std::string& path, int x, int y, int width,
                     int height);

}  // namespace qv::desktop
