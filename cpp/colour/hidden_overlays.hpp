#pragma once
// The package's own overlays (the status line) stay above every window and
// would cover the top of the screen in a screenshot; a screenshot is taken
// of what lies beneath them. While an instance lives, those of the given
// overlay windows that are shown over `area` display nothing (an empty
// bounding shape: they stay mapped, so their toolkit notices nothing), and
// the windows beneath have had a moment to repaint the uncovered part. A
// window that had a shape of its own gets that shape back.
#include <vector>

#include "desktop/rect.hpp"

namespace qv::colour {

class HiddenOverlays {
 public:
  // `windows`: X windows of overlays, or windows inside them; the top-level
  // window of each is hidden. Windows that are gone or not shown are left.
  HiddenOverlays(const std::vector<unsigned long>& windows, const desktop::Rect& area);
  ~HiddenOverlays();  // shows them again
  HiddenOverlays(const HiddenOverlays&) = delete;
  HiddenOverlays& operator=(const HiddenOverlays&) = delete;

 private:
  struct Hidden {
    unsigned long window = 0;
    bool shaped = false;             // had a bounding shape of its own
    std::vector<short> rectangles;   // that shape: x, y, width, height per rectangle
    int ordering = 0;
  };
  std::vector<Hidden> hidden_;
};

}  // namespace qv::colour
