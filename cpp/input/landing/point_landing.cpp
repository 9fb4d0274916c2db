#include "input/landing/point_landing.hpp"

#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/element_reach.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/modal_windows.hpp"
#include "desktop/x11/pointer_grab.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/window_at_point.hpp"
#include "desktop/x11/window_words.hpp"
#include "desktop/x11/windows.hpp"
#include "input/pointer/pointer.hpp"
#include "input/pointer/pointer_buttons.hpp"
#include "input/pointer/pointer_grabbed.hpp"
#include "input/keys/xtest_device.hpp"

namespace qv::input {

namespace {

namespace el = desktop::elements;
namespace x11 = desktop::x11;
using desktop::Rect;
using desktop::WindowId;

// How long a tooltip over the point may take to go once the pointer is
// there: toolkits take theirs away within a few tenths of a second after the
// pointer leaves what it tells of (GTK at once, Qt after 0.3 s).
constexpr double kPassingSeconds = 2.0;
constexpr double kLookSeconds = 0.02;
// How long a menu may take to open after the click that opens it: Qt shows
// it within a few hundredths of a second, later on a loaded machine.
constexpr double kMenuOpenSeconds = 2.0;

// What a press is aimed at.
struct Target {
  WindowId own = 0;  // its top-level X window; 0 where unknown
  int pid = 0;       // its process; 0 where unknown
  // The element is the window itself, whose rectangle holds its frame.
  bool frame_counts = false;
  // The element, which a popup of its program may show; none for a bare
  // window (a browser's, whose page shows in no popup).
  const el::Element* element = nullptr;
};

// Set by set_thread_picture_presses: each thread's own.
thread_local bool picture_presses = false;

Target target_of(const el::Element& e) {
  const WindowId own = el::top_window(e);
  return {own, element_process(e, own),
          e.kind() == el::Element::Kind::Window || el::is_top_level(e), &e};
}

const char* const kNoOther = ", and the pointer goes to no other window in its place";

// What a press at a point meets: the element, a cover that goes as soon as
// the pointer comes (a tooltip, the X server's screen saver), or something
// that keeps the press from the element; `words` say what, after the point.
struct Landing {
  enum class Kind { lands, passing, refused };
  Kind kind = Kind::lands;
  std::string words;
};

Landing refused(std::string words) { return {Landing::Kind::refused, std::move(words)}; }

// `modal`: whether a modal dialog of the program that blocks the window
// counts too (it does not come or go with the pointer).
// `seen`, where given, gets the windows found at the point.
Landing landing(const Target& t, int screen, int x, int y, bool modal,
                x11::PointWindows* seen = nullptr) {
  const Landing lands{};
  if (!x11::in_coordinate_range(x, y)) {
    return refused(" lies beyond the X server's coordinates (-32768 to 32767), and the pointer "
                   "goes to no other pixel in its place");
  }
  const x11::PointWindows at = x11::windows_at(screen, x, y, t.own);
  if (seen != nullptr) *seen = at;
  if (t.own != 0 && at.reaches_target) {
    // The menu's window is still to come: the press would reach the widget
    // under it.
    if (t.element != nullptr && el::shown_in_menu_window_only(*t.element)) {
      return {Landing::Kind::passing,
              " lies on its program's window, and the menu that holds it shows no window of its "
              "own there" + std::string(kNoOther)};
    }
    if (modal) {
      if (const auto dialog = x11::modal_dialog_over(screen, t.own, t.pid)) {
        return refused(" lies in a window that " + x11::dialog_words(*dialog) +
                       " blocks, and its program takes no press there until the dialog is "
                       "closed");
      }
    }
    return lands;
  }
  std::optional<Rect> area;
  if (t.own != 0) {
    if (const auto g = x11::window_geometry(t.own)) area = g->client;
  }
  const auto outside = [](const Rect& r) {
    return refused(" lies outside its window's area " + x11::rect_words(r) + kNoOther);
  };
  // Its title bar or its border: a press there moves or sizes the window.
  if (area && at.top != 0 && at.top == x11::top_of(t.own)) {
    return t.frame_counts ? lands : outside(*area);
  }
  const std::optional<x11::TopWindow> there = x11::top_window(at.top);
  // It went between the two reads (Qt destroys a tooltip that it hides):
  // what lies there now is to be read again.
  if (at.top != 0 && !there) return {Landing::Kind::passing, std::string(" lies on a window that went") + kNoOther};
  const bool over_its_window = area && holds(*area, x, y);
  if (there && (there->tooltip || there->screen_saver) && (!area || over_its_window)) {
    return {Landing::Kind::passing, " is covered by " + x11::window_words(*there) +
                                        ", which stayed there after the pointer came" + kNoOther};
  }
  // A menu, or a panel, that the program shows beyond the window.
  const bool of_its_program = there && t.pid != 0 && there->pid == t.pid;
  if (of_its_program && !over_its_window) return lands;
  if (area && !over_its_window) return outside(*area);
  if (!there) return refused(std::string(" lies on no window of its program") + kNoOther);
  if (of_its_program && there->popup && t.element != nullptr &&
      (picture_presses || el::shown_in_popup(*t.element, there->area))) {
    return lands;
  }
  return refused(" is covered by " + x11::window_words(*there) + kNoOther);
}

// With the pointer at the point: the words of what keeps a press there from
// the target once a cover that goes with the pointer's coming has had its
// time to go; none where the press lands, `seen` then the windows there.
std::optional<std::string> after_passing(const Target& t, int screen, int x, int y,
                                         const core::InterruptCheck& check,
                                         x11::PointWindows* seen = nullptr) {
  const core::Deadline deadline(kPassingSeconds);
  for (bool again = false;; again = true) {
    // A look again takes the element's role as the call read it first
    // (command_roles.hpp): whether the element is still there is asked anew.
    if (again && t.element != nullptr && t.element->kind() == el::Element::Kind::Accessible) {
      el::ensure_alive(t.element->accessible()->get());
    }
    Landing l = landing(t, screen, x, y, false, seen);
    if (l.kind == Landing::Kind::lands) return std::nullopt;
    if (l.kind == Landing::Kind::refused || deadline.expired()) return std::move(l.words);
    core::interruptible_sleep(kLookSeconds, check);
  }
}

std::string point_words(int x, int y) {
  return "the point (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

[[noreturn]] void throw_unreached(const el::Element& e, const Rect& rect, int x, int y,
                                  std::string_view point_role, const std::string& words) {
  throw core::InvalidArgument(aimed_subject(e, rect) + ": " + point_words(x, y) +
                              std::string(point_role) + words);
}

[[noreturn]] void throw_window_unreached(WindowId window, int x, int y, const std::string& words) {
  const std::string title = x11::window_title(window);
  const std::string named = title.empty() ? "without a title" : "\"" + title + "\"";
  throw core::InvalidArgument(point_words(x, y) + " of the window " + named + words);
}

}  // namespace

int element_process(const el::Element& e, WindowId w) {
  if (e.kind() == el::Element::Kind::Window) return x11::window_process(w);
  return el::process_id(e);
}

std::string aimed_subject(const el::Element& e, const Rect& rect) {
  return el::element_words(e) + ", whose rectangle is " + x11::rect_words(rect);
}

void require_landing(const el::Element& e, const Rect& rect, int screen, int x, int y,
                     std::string_view point_role) {
  if (e.kind() == el::Element::Kind::Root) return;
  const Landing l = landing(target_of(e), screen, x, y, true);
  if (l.kind == Landing::Kind::refused) throw_unreached(e, rect, x, y, point_role, l.words);
}

void require_open_menu(const el::Element& e, const core::InterruptCheck& check) {
  if (!el::in_closed_menu(e)) return;
  const core::Deadline deadline(kMenuOpenSeconds);
  do {
    core::interruptible_sleep(kLookSeconds, check);
    if (!el::in_closed_menu(e)) return;
  } while (!deadline.expired());
  throw core::InvalidArgument(
      el::element_words(e) +
      " is an item of a menu or menu bar that does not show it (a menu that is not open, a hidden "
      "menu bar or a hidden item), and a press where it showed last would reach whatever lies "
      "there now; a menu's items show once a click on the item that opens it has opened it");
}

PressAim await_landing(const el::Element& e, const Rect& rect, int screen, int x, int y,
                       std::string_view point_role, const core::InterruptCheck& check) {
  PressAim aim{screen};
  if (e.kind() == el::Element::Kind::Root) return aim;
  x11::PointWindows seen;
  if (const auto words = after_passing(target_of(e), screen, x, y, check, &seen)) {
    throw_unreached(e, rect, x, y, point_role, *words);
  }
  aim.top = seen.top;
  aim.window = seen.holder;
  aim.in_window = {seen.holder_x, seen.holder_y};
  return aim;
}

void require_window_landing(WindowId window, int x, int y, const core::InterruptCheck& check) {
  const int screen = x11::pointer_screen();
  const Rect area = x11::screen_rect(screen);
  if (!on_screen(x, y, area)) throw_off_screen(x, y, area, "");
  if (window == 0) return;
  const Target t{window, x11::window_process(window), false, nullptr};
  const Landing l = landing(t, screen, x, y, true);
  if (l.kind == Landing::Kind::lands) return;
  if (l.kind == Landing::Kind::refused) throw_window_unreached(window, x, y, l.words);
  // The pointer goes there for the input anyway: it goes first, and the
  // cover has its time to go.
  move_to_on_screen(screen, x, y, false, 1.0, check);
  if (const auto words = after_passing(t, screen, x, y, check)) {
    throw_window_unreached(window, x, y, *words);
  }
}

std::optional<x11::TopWindow> require_free_pointer_for(const el::Element& e,
                                                      const core::InterruptCheck& check) {
  if (e.kind() == el::Element::Kind::Root) {
    require_free_pointer(std::nullopt, check);
    return std::nullopt;
  }
  return require_free_pointer_of([&] { return target_of(e).pid; }, check);
}

bool set_thread_picture_presses(bool on) {
  return std::exchange(picture_presses, on);
}

bool own_popup_over(WindowId window, int x, int y, double seconds,
                    const core::InterruptCheck& check) {
  if (window == 0 || !x11::in_coordinate_range(x, y)) return false;
  const int pid = x11::window_process(window);
  if (pid == 0) return false;
  const int screen = x11::pointer_screen();
  const auto covered = [&] {
    const x11::PointWindows at = x11::windows_at(screen, x, y, window);
    if (at.reaches_target) return false;
    const std::optional<x11::TopWindow> there = x11::top_window(at.top);
    return there && there->popup && !there->tooltip && there->pid == pid;
  };
  const core::Deadline deadline(seconds);
  while (covered()) {
    if (deadline.expired()) return true;
    core::interruptible_sleep(kLookSeconds, check);
  }
  return false;
}

}  // namespace qv::input
