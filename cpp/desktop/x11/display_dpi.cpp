#include "desktop/x11/display_dpi.hpp"

#include <X11/Xatom.h>

#include <charconv>

#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::desktop::x11 {

namespace {

// The logical dots per inch that Qt counts as a scale of 1.
constexpr double kBaseDpi = 96;
constexpr double kMostDpi = 10000;
constexpr double kMillimetresPerInch = 25.4;

std::string_view trimmed_front(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

}  // namespace

std::optional<double> xft_dpi(std::string_view resources) {
  constexpr std::string_view kName = "Xft.dpi:";
  while (!resources.empty()) {
    const size_t end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    if (line.substr(0, kName.size()) != kName) continue;
    const std::string_view value = trimmed_front(line.substr(kName.size()));
    double dpi = 0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    if (ec == std::errc{} && ptr != value.data() && dpi >= 1 && dpi <= kMostDpi) return dpi;
  }
  return std::nullopt;
}

std::vector<double> dpi_scales() {
  DisplayLock lock;
  Display* dpy = lock.display();
  std::vector<double> out;
  // The property itself: XResourceManagerString is the copy the connection
  // was opened with.
  if (const auto db = byte_property(dpy, lock.root(), XA_RESOURCE_MANAGER)) {
    if (const auto dpi = xft_dpi(db->bytes)) out.push_back(*dpi / kBaseDpi);
  }
  for (int s = 0; s < ScreenCount(dpy); ++s) {
    const Screen* screen = ScreenOfDisplay(dpy, s);
    if (screen->mwidth > 0) {
      out.push_back(kMillimetresPerInch * screen->width / screen->mwidth / kBaseDpi);
    }
    if (screen->mheight > 0) {
      out.push_back(kMillimetresPerInch * screen->height / screen->mheight / kBaseDpi);
    }
  }
  return out;
}

}  // namespace qv::desktop::x11
