#pragma once
// A program's modal dialog: while it shows, its toolkit drops the input of
// the windows that it blocks, though the server gives a press there to
// them as to any other window. Toolkits mark such a dialog for the window
// manager (_NET_WM_STATE_MODAL) and name the window it belongs to
// (WM_TRANSIENT_FOR), which the window manager keeps it above.
#include <optional>
#include <string>

#include "desktop/rect.hpp"

namespace qv::desktop::x11 {

struct ModalDialog {
  WindowId id = 0;
  int pid = 0;  // window_pid.hpp; 0 when unknown
  std::string title;
  Rect area;  // its own area, root coordinates
};

// The modal dialog that blocks the client window `w` of the process `pid`
// (0 where unknown) on the display's screen `screen`: a window stacked above
// `w` that declares itself modal and is transient for `w`, or for none of
// the window manager's windows (for its program as a whole, as a dialog
// without a parent window is), of the same process where both are known;
// never one that `w` is itself transient for, directly or through others (a
// window that the dialog opened). A dialog transient for another window of
// the program blocks that window's family alone in some toolkits and the
// whole program in others, so it counts for none but its own. None
// otherwise, and where no window manager stacks `w`. The stacking order is
// taken as far as it names windows that exist (listed_windows.hpp), and the
// states of the windows above `w` are asked for together: a few round trips
// however long the list, and a few more for a modal one. Takes the
// DisplayLock.
std::optional<ModalDialog> modal_dialog_over(int screen, WindowId w, int pid);

}  // namespace qv::desktop::x11
