#pragma once
// The dots per inch that programs read from the display, and the scales they
// make of them. Qt 5 programs that pass their screen's factor through
// unrounded (KDE's, such as its document viewer) count in logical pixels of
// that many dots per inch over the 96 that Qt takes for 1: the Xft.dpi
// resource where one is set, else the screen's size in pixels over its size
// in millimetres. On a screen of 100 dots per inch such a program's pixel is
// 1.041 of the screen's, a scale no rounding to a simple fraction gives.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::desktop::x11 {

// The value of "Xft.dpi" in the text of the X resources (RESOURCE_MANAGER),
// read as Qt reads it: a line that starts with the name; none where no such
// line holds a number between 1 and 10000.
std::optional<double> xft_dpi(std::string_view resources);

// The scales that programs take from the display's dots per inch: Xft.dpi
// over 96 where it is set, and each screen's across and down. The
// resources are read anew (a settings daemon may set them at any time).
// Takes the DisplayLock.
std::vector<double> dpi_scales();

// The display's scales, read the first time they are asked for: a frame
// that is its window at scale 1 needs none, and most are. Read while no
// AT-SPI lock is held (it takes the DisplayLock).
class LazyDpiScales {
 public:
  LazyDpiScales() = default;
  // Scales known already (none, for a caller that takes frames unscaled).
  explicit LazyDpiScales(std::vector<double> known) : scales_(std::move(known)) {}
  const std::vector<double>& get() {
    if (!scales_) scales_ = dpi_scales();
    return *scales_;
  }

 private:
  std::optional<std::vector<double>> scales_;
};

}  // namespace qv::desktop::x11
