#pragma once
// Which X client window shows which top-level AT-SPI frame. AT-SPI does not
// say; we match what both sides report: the process, then the title, then the
// geometry. docs/desktop-elements.md explains the method.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/elements/element.hpp"
#include "desktop/x11/display_dpi.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::desktop::elements {

// What a top-level accessible tells about itself.
struct FrameFacts {
  int pid = 0;               // of its application; 0 when unknown
  std::string title;         // accessible name
  std::optional<Rect> rect;  // screen extents, when it has any
};

// For each frame, the id of the window that shows it, or 0. A window goes to
// at most one frame. A window whose _NET_WM_PID differs from the frame's
// process is taken only with an equal title, and so is one without a pid.
// `display`: the display's own scales, at which a toolkit may report its
// frame, read only for a frame that is not its window at scale 1.
std::vector<WindowId> match_frames(const std::vector<FrameFacts>& frames,
                                   const std::vector<x11::ClientWindow>& windows,
                                   x11::LazyDpiScales& display);

struct TopLevelFrame {
  std::shared_ptr<const AccessibleRef> accessible;
  WindowId window = 0;  // 0 when no client window matched
  int window_pid = 0;   // the process of that window as matched
  std::optional<KnownFacts> listed;  // its role and name as the listing read them
};

struct DesktopTopLevels {
  std::vector<TopLevelFrame> frames;            // application by application
  std::vector<x11::ClientWindow> bare_windows;  // client windows no frame maps to
  // Client windows no frame maps to whose programs did not answer in time:
  // neither frames nor bare windows, as far as this look can tell.
  std::vector<x11::ClientWindow> unread_windows;
};

// One snapshot of the desktop's top-level windows: the visible top-levels of
// every AT-SPI application and the window manager's clients. Takes the AT-SPI
// lock and the X display lock one after the other, never both at once. Each
// program is given kMinReplyWait, which does not count against a deadline in
// force (atspi_session.hpp).
DesktopTopLevels desktop_top_levels();
// A window manager shows a window that it takes on before it lists it among
// its clients, and a busy one may not have got to a new window yet: `tops`
// is taken once more when the window manager, once it has caught up, lists
// windows that it did not see. Whether it was.
bool retake_once_listed(DesktopTopLevels& tops);

// The frame that a window listed without one (unread, or bare while its
// program had yet to export it) shows, its program asked with the wait in
// force: none where the program answers and shows no frame there.
// core::Timeout naming the window and its process when the program does not
// answer; core::ElementGone when the window has gone.
std::optional<TopLevelFrame> frame_of_unread_window(WindowId xid);

// The client window of one top-level accessible (0 when none matches) and
// its process: the window remembered for the frame while it is unchanged
// (frame_windows.cpp), else from a snapshot taken now.
struct FrameWindow {
  WindowId window = 0;
  int pid = 0;
};
FrameWindow window_of_frame(const AccessibleRef& frame);
// The same, taking the window remembered for the frame on any grounds while
// it exists with its process: a match on the process alone may be a
// sibling's window, which only a caller that checks the window against the
// frame may take (frame_geometry.hpp places a toolkit's extents by a
// window only where the frame is that window at some scale).
FrameWindow remembered_window_of_frame(const AccessibleRef& frame);

// The accessible name that a top-level frame had when a look at the desktop
// last matched it with a name to its window, while that window's title is
// still `title`; "" when none is known. Qt names a minimised window by its
// icon text, mostly empty, and a window that a script found by its name
// while shown must be found by it minimised too.
std::string name_while_titled(const AccessibleRef& frame, const std::string& title);

}  // namespace qv::desktop::elements
