#pragma once
// The part of a drawn image that is not its background, as rectangles: the
// region an overlay shows so that only its drawing covers the screen.
#include <cstdint>
#include <vector>

#include "core/picture.hpp"
#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// Every pixel whose channels all lie within `tolerance` of `background` is
// background; the rest is ink. The rectangles are YX-banded (rows of equal
// spans joined into one band, bands top to bottom, spans left to right), the
// order the SHAPE extension takes fastest. No ink gives no rectangles.
std::vector<Rect> ink_region(const core::Picture& image, Rgb background, int tolerance);

}  // namespace qv::desktop::x11
