#pragma once
// Screenshots saved to a file.
#include <optional>
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::colour {

// Left, top, right, bottom in screen pixels; right and bottom exclusive.
struct Box {
  long left = 0;
  long top = 0;
  long right = 0;
  long bottom = 0;
};

// Saves the whole screen, or `box` of it, to `path` in the format its
// extension names, through a temporary file and a rename. A box that
// reaches beyond the screen still gives a picture of the box's size, black
// where there is no screen. The `overlays` (X windows of the package's own
// overlays, see HiddenOverlays) do not show in it. Raises core::InvalidArgument for a box without
// area, a box too large to hold, or an unknown extension, and
// core::SystemError when the file cannot be written.
void save_screenshot(const std::string& path, const std::optional<Box>& box,
                     const std::vector<unsigned long>& overlays, const core::InterruptCheck& check = {});

}  // namespace qv::colour
