#pragma once
// Screen grabs: an area of the screen, and an element's area saved to a file.
#include <string>

#include "core/interrupt.hpp"
#include "core/picture.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"

namespace qv::image {

// The area of the screen, clipped to the screen; an area wholly outside it
// raises core::InvalidArgument.
core::Picture grab_screen(const desktop::Rect& area);

// The element's rectangle, or the part (x, y, width, height) of it counted
// from its corner when width and height are not 0, read from the screen
// that shows it (capture_element_screen_area: of the size asked for, black
// where it lies off that screen) and saved (save_image). Returns false for
// an empty rectangle; raises core::InvalidArgument for one larger than X
// can address, core::Error when the element's window is not shown
// (element_screen.hpp).
bool capture_element_to_file(const desktop::elements::Element& e, const std::string& path, int x,
                             int y, int width, int height, const core::InterruptCheck& check = {});

}  // namespace qv::image
