#include "image/area_capture.hpp"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/errors.hpp"
#include "desktop/elements/element_screen.hpp"
#include "desktop/x11/composite.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/drawable_pixels.hpp"
#include "desktop/x11/geometry.hpp"

namespace qv::image {
namespace {

// X coordinates and sizes are 16-bit.
constexpr int kLargestSide = 32767;

// Time a window gets to repaint itself into its new off-screen storage.
constexpr auto kRepaintTime = std::chrono::milliseconds(200);

void check_size(const desktop::Rect& area) {
  if (area.width <= 0 || area.height <= 0) {
    throw core::InvalidArgument("the area to capture has no pixels (width " +
                                std::to_string(area.width) + ", height " +
                                std::to_string(area.height) + ")");
  }
  if (area.width > kLargestSide || area.height > kLargestSide) {
    throw core::InvalidArgument("the area to capture is larger than the screen can be");
  }
}

core::Picture black(const desktop::Rect& area) {
  core::Picture image;
  image.width = area.width;
  image.height = area.height;
  image.pixels.assign(static_cast<std::size_t>(area.width) * area.height * 3, 0);
  return image;
}

// `read` grabs a rectangle that lies inside `bounds` (both in the
// coordinates of `area`); the rest of the result stays black.
template <typename Read>
core::Picture padded(const desktop::Rect& area, const desktop::Rect& bounds, Read read) {
  const desktop::Rect visible = desktop::intersect(area, bounds);
  if (visible.width <= 0 || visible.height <= 0) return black(area);
  if (visible == area) return read(area);
  const core::Picture part = read(visible);
  core::Picture canvas = black(area);
  const std::size_t row_bytes = static_cast<std::size_t>(part.width) * 3;
  for (int r = 0; r < part.height; ++r) {
    const std::size_t at = (static_cast<std::size_t>(visible.top - area.top + r) * area.width +
                            (visible.left - area.left)) * 3;
    std::memcpy(canvas.pixels.data() + at, part.pixels.data() + r * row_bytes, row_bytes);
  }
  return canvas;
}

// `area` of the screen `screen` of the display (the default one for none).
core::Picture capture_on_screen(const desktop::Rect& area, std::optional<int> screen) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  const int number = screen.value_or(DefaultScreen(dpy));
  const Window root = RootWindow(dpy, number);
  return padded(area, desktop::x11::screen_area(dpy, root), [&](const desktop::Rect& r) {
    return desktop::x11::drawable_pixels(dpy, root, r, DefaultVisual(dpy, number), DefaultDepth(dpy, number));
  });
}

}  // namespace

core::Picture capture_screen_area(const desktop::Rect& area) {
  check_size(area);
  return capture_on_screen(area, std::nullopt);
}

core::Picture capture_element_screen_area(const desktop::elements::Element& e, const desktop::Rect& area) {
  check_size(area);
  return capture_on_screen(area, desktop::elements::screen_showing(e).number);
}

core::Picture capture_element_background(const desktop::elements::Element& e,
                                         const std::optional<desktop::Rect>& part) {
  // A widget in a menu or popover is drawn in the popup's own window.
  const desktop::elements::Shown shown = desktop::elements::shown_in_window(e);
  desktop::Rect area = shown.rect;
  if (part)
    area = desktop::Rect{area.left + part->left, area.top + part->top, part->width, part->height};
  check_size(area);
  if (e.kind() == desktop::elements::Element::Kind::Root) {
    throw core::NotFound("the element has no top-level window");
  }
  const auto window = static_cast<Window>(shown.window);
  if (window == 0) throw core::NotFound("the element's top-level window has no X window");

  // Two rounds at most: a window id remembered as redirected may have gone
  // to a new window since, which is then redirected in the second round.
  for (int round = 0;; ++round) {
    bool fresh = false;
    {
      desktop::x11::DisplayLock lock;
      fresh = desktop::x11::redirect_window(lock.display(), window);
    }
    if (fresh) std::this_thread::sleep_for(kRepaintTime);

    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    XWindowAttributes attrs{};
    int left = 0, top_edge = 0;
    {
      desktop::x11::ErrorTrap trap(dpy);
      Window child = 0;
      if (!XGetWindowAttributes(dpy, window, &attrs) ||
          !XTranslateCoordinates(dpy, window, attrs.root, 0, 0, &left, &top_edge, &child) ||
          trap.failed()) {
        throw core::ElementGone("the element's window is gone");
      }
    }
    if (attrs.map_state != IsViewable) desktop::elements::window_not_shown();
    const desktop::Rect in_window{area.left - left, area.top - top_edge, area.width, area.height};
    bool stale = false;
    core::Picture image = padded(
        in_window, desktop::Rect{0, 0, attrs.width, attrs.height}, [&](const desktop::Rect& r) {
          if (auto contents = desktop::x11::grab_redirected(dpy, window, r, attrs))
            return std::move(*contents);
          stale = true;
          // Without the extension: what the window shows on screen.
          return desktop::x11::drawable_pixels(dpy, window, r, attrs.visual, attrs.depth);
        });
    if (!stale || round == 1) return image;
  }
}

}  // namespace qv::image
