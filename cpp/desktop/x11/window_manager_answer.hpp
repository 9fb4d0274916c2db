#pragma once
// Asking the window manager something that it answers in the order of its
// event queue: the frame extents of a window of our own
// (_NET_REQUEST_FRAME_EXTENTS, which it answers by setting them). Its answer
// tells that it has dealt with every request that reached the server before
// the question: a window manager that is busy or stopped answers late or not
// at all, and one that refused a request answers all the same.
#include <memory>
#include <vector>

#include <X11/Xlib.h>

#include "desktop/rect.hpp"
#include "desktop/x11/display.hpp"

namespace qv::desktop::x11 {

class WindowManagerQuestion {
 public:
  // Asks at once, behind everything the engine's shared connection has sent
  // (synced first: the question travels on a connection of its own, whose
  // events the shared one never reads). Nothing is asked without a live
  // window manager (one whose check window is there and names itself) that
  // answers such questions. Asks the window manager of the screen whose
  // root is `root` (each screen of a display has its own), of the default
  // screen for 0.
  explicit WindowManagerQuestion(Window root = 0);
  ~WindowManagerQuestion();
  WindowManagerQuestion(const WindowManagerQuestion&) = delete;
  WindowManagerQuestion& operator=(const WindowManagerQuestion&) = delete;

  // Whether a live window manager runs; whether it was asked.
  bool live() const { return live_; }
  bool asked() const { return probe_ != 0; }
  // Whether the answer has come; reads what has arrived, never waits.
  bool answered();
  // Waits up to `timeout_s` for the answer.
  bool wait(double timeout_s);

 private:
  std::unique_ptr<PrivateDisplay> conn_;
  Window probe_ = 0;
  Atom extents_ = None;
  bool live_ = false;
  bool answered_ = false;
};

// Whether the window manager (of the screen of `root`, as above) has caught
// up with what the server sent it before the call, waiting up to
// `timeout_s`: false without a window manager that answers, or without its
// answer in time.
bool window_manager_caught_up(double timeout_s, Window root = 0);

// A window manager frames and shows a window that it takes on before it
// lists it among its clients (openbox does), and one at work elsewhere may
// not have got to a new window yet: whether, once it has caught up (within
// a second), its client list holds a window that `seen` lacks. False
// without a live window manager that answers. Of the screen of `root`, as
// above.
bool window_manager_listed_more(const std::vector<WindowId>& seen, Window root = 0);

}  // namespace qv::desktop::x11
