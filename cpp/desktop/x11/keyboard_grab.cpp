#include "desktop/x11/keyboard_grab.hpp"

#include "core/process_id.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/keyboard_grab_side.hpp"
#include "desktop/x11/screens.hpp"

namespace qv::desktop::x11 {

namespace {

// The question's window and its connection. Guarded by the display lock,
// which a forked child gets anew; never destroyed, as a thread may still
// type while the process exits.
struct QuestionWindow {
  pid_t process = 0;  // a forked child's copy names its parent's connection
  Display* dpy = nullptr;
  Window window = 0;
};

QuestionWindow& question_window() {
  static auto* w = new QuestionWindow();
  return *w;
}

}  // namespace

Window grab_question_window(Display* dpy) {
  QuestionWindow& q = question_window();
  if (q.process == core::process_id() && q.dpy == dpy) return q.window;
  // Never mapped: the window manager never sees it, and a grab on it is
  // never taken. The request goes out before the question that names it.
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  q.window = XCreateWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWOverrideRedirect, &attrs);
  q.dpy = dpy;
  q.process = core::process_id();
  return q.window;
}

bool keyboard_grabbed_elsewhere(Display* dpy) {
  const int status =
      XGrabKeyboard(dpy, grab_question_window(dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  // Never taken on a window that is not mapped; were it, it goes at once.
  if (status == GrabSuccess) XUngrabKeyboard(dpy, CurrentTime);
  return status == AlreadyGrabbed;
}

GrabHolder keyboard_grab() {
  WindowId focused = 0;
  int screen = 0;
  {
    DisplayLock lock;
    Display* dpy = lock.display();
    focused = key_window(dpy, focus_window(dpy));
    screen = screen_of_window(focused).value_or(pointer_screen());
  }
  GrabHolder grab = grab_holder(screen, focused);
  if (!grab.top || focused == 0) return grab;
  // No program grabs the keyboard above its own window for a menu of its
  // own, whatever lies on top.
  grab.above = keyboard_grabbed_above(focused);
  grab.focused_program = grab.focused_program && !grab.above;
  return grab;
}

}  // namespace qv::desktop::x11
