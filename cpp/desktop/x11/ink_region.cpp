/*
 * Reduces each row of the image to its runs of ink and joins consecutive rows with equal runs into
 * one band, whose rectangles are written out once the runs change.
 */
#include "desktop/x11/ink_region.hpp"

#include <cstdlib>
#include <utility>

namespace qv::desktop::x11 {
namespace {

struct Span {
  int left;
  int right;  // one past the last ink pixel
  bool operator==(const Span&) const = default;
};

std::vector<Span> ink_spans(const core::Picture& image, int y, Rgb background, int tolerance) {
  auto near = [tolerance](std::uint8_t a, std::uint8_t b) {
    return std::abs(static_cast<int>(a) - static_cast<int>(b)) <= tolerance;
  };
  std::vector<Span> spans;
  const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 3;
  int start = -1;
  for (int x = 0; x < image.width; ++x, p += 3) {
    // Pixels are three bytes, blue first; one channel beyond the tolerance is enough for ink.
    const bool ink = !(near(p[0], background.b) && near(p[1], background.g) && near(p[2], background.r));
    if (ink && start < 0) start = x;
    if (!ink && start >= 0) {
      spans.push_back({start, x});
      start = -1;
    }
  }
  // A run that reaches the right edge met no background pixel to end it.
  if (start >= 0) spans.push_back({start, image.width});
  return spans;
}

}  // namespace

std::vector<Rect> ink_region(const core::Picture& image, Rgb background, int tolerance) {
  std::vector<Rect> out;
  std::vector<Span> band;  // spans of the open band
  int band_top = 0;
  auto close_band = [&](int bottom) {
    for (const Span& s : band) out.push_back({s.left, band_top, s.right - s.left, bottom - band_top});
  };
  for (int y = 0; y < image.height; ++y) {
    std::vector<Span> spans = ink_spans(image, y, background, tolerance);
    if (spans == band) continue;
    // Must precede the two assignments, since close_band reads both by reference. With span {3, 7}
    // on rows 2 to 4 only, y = 5 writes {3, 2, 4, 3}; blank rows form an empty band, which writes
    // nothing.
    close_band(y);
    band = std::move(spans);
    band_top = y;
  }
  close_band(image.height);
  return out;
}

}  // namespace qv::desktop::x11
