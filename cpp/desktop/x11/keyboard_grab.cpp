#include "desktop/x11/keyboard_grab.hpp"

#include "core/process_id.hpp"
#include "desktop/session/screen_lock.hpp"
#include "desktop/session/window_manager.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/hidden_taker.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/keyboard_grab_side.hpp"
#include "desktop/x11/pointer_grab.hpp"
#include "desktop/x11/properties.hpp"
#include "desktop/x11/screen_saver.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/window_pid.hpp"
#include "desktop/x11/windows.hpp"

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

KeyboardGrab keyboard_grab() {
  WindowId focused = 0;
  int screen = 0;
  KeyboardGrab grab;
  {
    DisplayLock lock;
    Display* dpy = lock.display();
    focused = key_window(dpy, focus_window(dpy));
    screen = screen_of_window(focused).value_or(pointer_screen());
    grab.screen_saver = screen_saver_state(dpy);
  }
  auto top = grab_top(screen);
  if (!top) {
    if (grab.screen_saver == nullptr) grab.screen_saver = session::screen_locked_by(screen);
    return grab;
  }
  grab.top = std::move(top->window);
  const Rect area = screen_rect(screen);
  grab.covers_screen = intersect(grab.top->area, area) == area;
  // A program opens its menus in popups of its own, and keeps the input
  // focus on the window they belong to; one that draws them inside its
  // window (Swing) holds the keyboard for that window, which the window
  // manager keeps on top while it has the focus.
  const bool own_popup =
      focused != 0 && grab.top->popup && grab.top->pid != 0 && grab.top->pid == window_process(focused);
  grab.top_menu = own_popup && grab.top->menu;
  // The window manager's own menu (openbox's of a window, opened by
  // Alt+space, or of the root) grabs the keyboard on the root, as a locker
  // does: only its popup on top tells them apart.
  if (grab.top->popup && !own_popup) {
    DisplayLock lock;
    Display* dpy = lock.display();
    grab.window_manager_menu = session::made_by(
        dpy, session::window_manager(dpy, RootWindow(dpy, screen)), static_cast<Window>(grab.top->client));
  }
  // The program's open menu on top tells its grab; anything else may lie
  // over a locker that shows nothing of its own.
  if (!grab.top_menu && !grab.window_manager_menu && grab.screen_saver == nullptr) {
    grab.screen_saver = session::screen_locked_by(screen);
  }
  if (focused == 0) return grab;
  // No program grabs the keyboard above its own window for a menu of its
  // own, whatever lies on top.
  grab.above = keyboard_grabbed_above(focused);
  if (grab.above) return grab;
  grab.focused_program = own_popup || (grab.top->client == focused && grab.screen_saver == nullptr);
  if (!grab.focused_program) return grab;
  // Its open menu tells the program's own grab (hidden_taker.hpp).
  if (grab.top_menu) return grab;
  std::optional<Window> taker;
  {
    DisplayLock lock;
    taker = hidden_taker(lock.display(), screen, window_pid(lock.display(), static_cast<Window>(focused)));
  }
  if (taker) grab.hidden = top_window(*taker);
  grab.focused_program = !grab.hidden;
  return grab;
}

}  // namespace qv::desktop::x11
