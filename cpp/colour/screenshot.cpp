#include "colour/screenshot.hpp"

#include <algorithm>
#include <cstring>

#include "colour/hidden_overlays.hpp"
#include "core/errors.hpp"
#include "desktop/screen_capture.hpp"

namespace qv::colour {
namespace {

// About a gigabyte of pixels: far beyond any screen, well below what would
// exhaust the machine.
constexpr long long kMaxPixels = 1LL << 28;

}  // namespace

void save_screenshot(const std::string& path, const std::optional<Box>& box,
                     const std::vector<unsigned long>& overlays) {
  const desktop::ScreenSize screen = desktop::screen_size();
  const Box b = box.value_or(Box{0, 0, screen.width, screen.height});
  const long long width = static_cast<long long>(b.right) - b.left;
  const long long height = static_cast<long long>(b.bottom) - b.top;
  if (width <= 0 || height <= 0) {
    throw core::InvalidArgument("the screenshot box has no area: (" + std::to_string(b.left) +
                                ", " + std::to_string(b.top) + ", " + std::to_string(b.right) +
                                ", " + std::to_string(b.bottom) + ")");
  }
  if (width * height > kMaxPixels) {
    throw core::InvalidArgument("the screenshot box is too large: " + std::to_string(width) +
                                " x " + std::to_string(height));
  }
  desktop::Image picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.bgr.assign(static_cast<std::size_t>(width * height * 3), 0);

  const long left = std::max<long>(b.left, 0);
  const long top = std::max<long>(b.top, 0);
  const long right = std::min<long>(b.right, screen.width);
  const long bottom = std::min<long>(b.bottom, screen.height);
  if (right > left && bottom > top) {
    const desktop::Rect visible{static_cast<int>(left), static_cast<int>(top),
                                static_cast<int>(right - left), static_cast<int>(bottom - top)};
    desktop::Image shown;
    {
      const HiddenOverlays hidden(overlays, visible);
      shown = desktop::grab_screen(visible);
    }
    const long dx = left - b.left;
    const long dy = top - b.top;
    const std::size_t row_bytes = static_cast<std::size_t>(shown.width) * 3;
    for (int r = 0; r < shown.height; ++r) {
      std::memcpy(picture.bgr.data() + ((dy + r) * width + dx) * 3,
                  shown.bgr.data() + static_cast<std::size_t>(r) * row_bytes, row_bytes);
    }
  }
  desktop::save_image(picture, path);
}

}  // namespace qv::colour
