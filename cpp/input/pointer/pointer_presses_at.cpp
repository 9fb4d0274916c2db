#include "input/pointer/pointer_buttons.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <string>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/windows.hpp"
#include "input/pointer/others_buttons.hpp"
#include "input/pointer/pointer_map.hpp"
#include "input/keys/xtest_device.hpp"

// The presses of a scope at points of the screen, beside the clients and
// devices that share the pointer (pointer_buttons.hpp).
namespace qv::input {

namespace {

using Kind = xtest::PointerInput::Kind;

// Notches of the wheel in one write: a few kilobytes, well inside the
// connection's buffer.
constexpr int kClicksPerBurst = 50;
// The wheel's buttons, up and down and sideways: what a program does with
// them it does at the press.
constexpr int kFirstWheel = 4, kLastWheel = 7;

std::string point_words(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

PointerState state_of(const xtest::PointerSeen& seen) {
  return {seen.x, seen.y, seen.buttons, seen.root, seen.child};
}

bool at(const PointerState& s, unsigned long root, std::pair<int, int> p) {
  return s.root == root && s.x == p.first && s.y == p.second;
}

// A pixel beside `p` on the screen of `root`: X keeps the pointer on it.
std::pair<int, int> beside(unsigned long root, std::pair<int, int> p) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  int width = DisplayWidth(dpy, DefaultScreen(dpy));
  for (int i = 0; i < ScreenCount(dpy); ++i) {
    if (RootWindow(dpy, i) == root) width = DisplayWidth(dpy, i);
  }
  return {p.first + 1 < width ? p.first + 1 : p.first - 1, p.second};
}

bool is_wheel(int button) { return button >= kFirstWheel && button <= kLastWheel; }

xtest::PointerSeen seen_of(const PointerState& s) { return {s.root, s.x, s.y, s.buttons, s.child}; }

// The root window of the display's screen `screen`; `fallback` for none.
unsigned long root_of(std::optional<int> screen, unsigned long fallback) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  if (!screen || *screen < 0 || *screen >= ScreenCount(dpy)) return fallback;
  return RootWindow(dpy, *screen);
}

// The screen of the root window `root`; 0 where it is none of them.
int screen_of(unsigned long root) {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  for (int i = 0; i < ScreenCount(dpy); ++i) {
    if (RootWindow(dpy, i) == root) return i;
  }
  return 0;
}

bool several_screens() {
  desktop::x11::DisplayLock lock;
  return ScreenCount(lock.display()) > 1;
}

xtest::PointerInput placed(Kind kind, unsigned button, std::pair<int, int> p) {
  xtest::PointerInput in{kind, p.first, p.second, button};
  in.placed = true;
  return in;
}

xtest::PointerInput read_in(unsigned long window) {
  xtest::PointerInput in{Kind::read};
  in.window = window;
  return in;
}

// Whether two reads show the pointer alike: where it is and its buttons.
bool same(const xtest::PointerSeen& a, const xtest::PointerSeen& b) {
  return a.root == b.root && a.x == b.x && a.y == b.y &&
         (a.buttons & kButtonBits) == (b.buttons & kButtonBits);
}

}  // namespace

bool HeldButtons::in_place(const PointerState& now) {
  if (trail_.empty()) return true;
  if (now.root != root_) return false;
  for (size_t i = trail_.size(); i-- > 0;) {
    if (trail_[i] == Point{now.x, now.y}) {
      trail_.erase(trail_.begin(), trail_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

void HeldButtons::throw_moved(int button, const PointerState& now, std::string_view when) const {
  throw core::Error("the pointer was moved by another program or by the user " + std::string(when) +
                    " pointer button " + std::to_string(button) + " at " +
                    (trail_.empty() ? std::string("its point")
                                    : point_words(trail_.back().first, trail_.back().second)) +
                    " (it lay at " + point_words(now.x, now.y) +
                    (now.root == root_ || root_ == 0 ? "" : " of another screen") +
                    "): what the button did may have gone elsewhere, so it counts as not done");
}

xtest::PointerInput HeldButtons::move_into_place(Point target) const {
  if (!several_screens()) return {Kind::move, target.first, target.second};
  xtest::PointerInput warp{Kind::warp, target.first, target.second};
  warp.screen = screen_of(root_);
  return warp;
}

bool HeldButtons::aim_shown() const {
  return (aim_.top == 0 || desktop::x11::is_viewable(aim_.top)) &&
         (aim_.window == 0 || desktop::x11::is_viewable(aim_.window));
}

void HeldButtons::require_aimed_window(int button, Point target, unsigned long top,
                                       const std::optional<xtest::PointerSeen>& in_window,
                                       bool delivered) const {
  const bool moved = aim_.window != 0 && in_window &&
                     (!in_window->in_window || in_window->window_x != aim_.in_window.first ||
                      in_window->window_y != aim_.in_window.second);
  if ((aim_.top == 0 || top == aim_.top) && !moved) return;
  // Read once the program may have had the click: the click that closes
  // what it lands on (a dialog's Close, a menu's item) takes the window
  // away before the look, which then tells nothing of where it went; only
  // one still there that moved, or a window come over it, does.
  if (delivered && !aim_shown()) return;
  throw core::Error(
      "pointer button " + std::to_string(button) + " went to " + point_words(target.first, target.second) +
      (moved ? " after the window aimed at there had moved"
             : " on another window than the one aimed at there, which another window covered or which had moved") +
      " (by the user or another program, between the look at the point and the press): what the button "
      "did may have gone elsewhere, so it counts as not done");
}

PointerState HeldButtons::before_press(int button) {
  const PointerState now = wait_for_others_buttons(check_, &turn_);
  if (!in_place(now)) throw_moved(button, now, "after this call had put it in place for");
  return now;
}

// A press that went out whole: `first` the pointer before the burst,
// `aside` the read a pixel aside where the burst went there first, `last`
// after the presses. The move of a burst that went through shows in the
// last read, but one to where the pointer was already would not: that burst
// went a pixel aside first and was read there. A burst that did not go
// through waits behind another client's grab that holds the pointer frozen
// (a window manager taking the click of another robot): it goes through in
// order once the grab lets it.
void HeldButtons::settle(int button, Point target, bool ends_down, unsigned own_before,
                         const xtest::PointerSeen& first,
                         std::optional<std::pair<Point, xtest::PointerSeen>> aside,
                         const xtest::PointerSeen& last,
                         const std::optional<xtest::PointerSeen>& in_window) {
  trail_ = {target};
  const bool through =
      aside ? at(state_of(aside->second), root_, aside->first) : !same(last, first);
  if (!through) {
    const PointerState later = wait_for(
        [&](const PointerState& s) { return !same(seen_of(s), first); }, button, true);
    if (!at(later, root_, target)) throw_moved(button, later, "while the grab held back");
    require_aimed_window(button, target, later.child, std::nullopt, true);
  } else {
    const unsigned others = first.buttons & kButtonBits & ~own_before;
    if (others != 0) throw_pressed_over_others(others);
    if (!at(state_of(last), root_, target)) {
      throw_moved(button, state_of(last), "within the write that moved it and pressed");
    }
    require_aimed_window(button, target, last.child, in_window);
    const unsigned bit = button_mask(button);
    if (((last.buttons & bit) != 0) == ends_down) return;
  }
  // A window manager that takes clicks through a grab holds the pointer
  // frozen after the press until it lets the press through; a release held
  // back with it goes where the pointer lies once it is let go.
  const unsigned bit = button_mask(button);
  if (bit == 0) return;
  const PointerState after = wait_for(
      [&](const PointerState& s) { return ((s.buttons & bit) != 0) == ends_down; }, button, ends_down);
  if (!ends_down && !at(after, root_, target)) {
    throw_moved(button, after, "while a window manager held back the release of");
  }
  // The press went to the window that lay there once it was let through,
  // and the window manager may have moved windows meanwhile.
  if (aim_.top != 0 || aim_.window != 0) {
    const xtest::PointerBurst now =
        xtest::pointer_burst({read_in(root_), read_in(aim_.window != 0 ? aim_.window : root_)}, false);
    const std::optional<xtest::PointerSeen> in_window =
        aim_.window != 0 ? std::optional(now.reads[1]) : std::nullopt;
    // A pointer taken elsewhere since tells nothing of where the press went.
    if (at(state_of(now.reads[0]), root_, target)) {
      require_aimed_window(button, target, now.reads[0].child, in_window, true);
    }
  }
}

// Moves to `target` and presses there in one write: `clicks` clicks, or with
// `ends_down` one press that stays down. With `probe`, a move a pixel aside
// after the press shows whether the pointer took it at once (live_), or a
// window manager's grab holds it frozen after the press.
void HeldButtons::press_whole(int button, int physical, const PointerState& before, Point target,
                              int clicks, bool ends_down, bool probe) {
  const unsigned own_before = own_button_bits();
  root_ = root_of(aim_.screen, before.root);
  using Input = xtest::PointerInput;
  std::vector<Input> burst{{Kind::read}};
  std::optional<Point> aside;
  // A press that stays down shows in the state once it went through.
  const bool shows = ends_down && button_mask(button) != 0;
  if (!shows && at(before, root_, target)) {
    aside = beside(root_, target);
    burst.push_back({Kind::move, aside->first, aside->second});
    burst.push_back({Kind::read});
  }
  // The move reaches programs as a person's does; each button event takes
  // the pointer to the point itself, in the event that presses there.
  burst.push_back(move_into_place(target));
  const auto b = static_cast<unsigned>(physical);
  for (int i = 0; i < clicks; ++i) {
    burst.push_back(placed(Kind::down, b, target));
    if (!ends_down) burst.push_back(placed(Kind::up, b, target));
  }
  const size_t last = aside ? 2 : 1;
  burst.push_back(read_in(root_));
  if (aim_.window != 0) burst.push_back(read_in(aim_.window));
  const Point side = beside(root_, target);
  if (probe) {
    burst.push_back({Kind::move, side.first, side.second});
    burst.push_back({Kind::read});
  }
  if (ends_down) held_.push_back({button, physical});
  const xtest::PointerBurst sent = xtest::pointer_burst(burst);
  if (sent.refused) {
    if (ends_down) held_.pop_back();
    throw_xtest_lacks(button, physical);
  }
  const std::vector<xtest::PointerSeen>& reads = sent.reads;
  std::optional<std::pair<Point, xtest::PointerSeen>> aside_read;
  if (aside) aside_read = {*aside, reads[1]};
  std::optional<xtest::PointerSeen> in_window;
  if (aim_.window != 0) in_window = reads[last + 1];
  settle(button, target, ends_down, own_before, reads.front(), aside_read, reads[last], in_window);
  live_ = probe && at(state_of(reads.back()), root_, side);
}

void HeldButtons::click(int button, PointAt at_point, int count) {
  const int physical = physical_button_for(button, true);
  for (int done = 0; done < count;) {
    const PointerState before = before_press(button);
    const Point target = at_point ? *at_point : Point{before.x, before.y};
    if (is_wheel(button)) {
      const int n = std::min(kClicksPerBurst, count - done);
      press_whole(button, physical, before, target, n, false, false);
      done += n;
      continue;
    }
    // Where nobody but this process moves the pointer, the click goes out
    // whole, its release in the press's write: no move comes between them,
    // where a canvas would take a stroke. Where another client or device
    // does (a person at the machine or at a VNC viewer, another robot), it
    // may move the pointer while a window manager holds the press frozen,
    // and a release waiting behind the press is let go where it moved the
    // pointer: the release then waits until the pointer takes moves
    // (release_whole).
    if (!xtest::others_move_pointer({before.x, before.y})) {
      press_whole(button, physical, before, target, 1, false, false);
      ++done;
      continue;
    }
    if (!hold_) hold_.emplace();
    press_whole(button, physical, before, target, 1, true, true);
    release_whole(button, physical);
    ++done;
  }
}

void HeldButtons::press_at(int button, PointAt at_point) {
  const int physical = physical_button_for(button, true);
  const PointerState before = before_press(button);
  const Point target = at_point ? *at_point : Point{before.x, before.y};
  if (!hold_) hold_.emplace();
  press_whole(button, physical, before, target, 1, true, false);
}

void HeldButtons::move_held(int x, int y) {
  const PointerState now = pointer_state();
  if (!in_place(now)) {
    throw_moved(held_.empty() ? 0 : held_.back().button, now, "while it held down");
  }
  xtest::motion(x, y);
  trail_.push_back({x, y});
}

// A window manager that takes clicks through a grab holds the pointer
// frozen after the press until it lets the press through, and a release it
// holds back with it is given the place the pointer has when it lets it go,
// wherever another client has moved it meanwhile. So the release goes out
// only once the pointer takes moves again: a move a pixel aside shows it, at
// once or once the window manager has let the press through (looked at
// without a grab, which would hold the window manager up). Answers where
// another client or device moved the pointer meanwhile, if it did.
std::optional<PointerState> HeldButtons::wait_live(int button, Point target) {
  const Point side = beside(root_, target);
  const xtest::PointerBurst probe = xtest::pointer_burst(
      {{Kind::read}, {Kind::move, side.first, side.second}, {Kind::read}}, false);
  PointerState now = state_of(probe.reads[0]);
  if (!at(state_of(probe.reads[1]), root_, side)) {
    const xtest::PointerSeen frozen = probe.reads[1];
    now = wait_for([&](const PointerState& s) { return !same(seen_of(s), frozen); }, button, true);
    if (at(now, root_, side)) return std::nullopt;
  }
  if (in_place(now)) return std::nullopt;
  return now;
}

// Once the pointer takes moves, the release goes out at the press's point,
// the move back there in its own event: whatever another client or device
// did with the pointer while the button was down, the release is let go
// there. A release that went elsewhere (moved in the moment before it)
// counts as not done.
void HeldButtons::release_whole(int button, int physical) {
  if (trail_.empty()) {
    (void)let_go(button, physical, std::nullopt);
    return;
  }
  const Point target = trail_.back();
  if (!live_) (void)wait_live(button, target);
  const PointerState after = let_go(button, physical, target);
  if (!at(after, root_, target)) throw_moved(button, after, "as this call let go of");
  require_aimed_window(button, target, after.child, std::nullopt, true);
}

// The release of `button`, at `at` where given, in one write; answers the
// pointer once the release has gone through.
PointerState HeldButtons::let_go(int button, int physical, std::optional<Point> at_point) {
  live_ = false;
  std::erase_if(held_, [button](const Held& h) { return h.button == button; });
  const auto b = static_cast<unsigned>(physical);
  std::vector<xtest::PointerInput> burst{at_point ? placed(Kind::up, b, *at_point)
                                                  : xtest::PointerInput{Kind::up, 0, 0, b}};
  burst.push_back(read_in(root_));
  const xtest::PointerBurst sent = xtest::pointer_burst(burst);
  if (sent.refused) {
    throw core::Unsupported("XTest's pointer has no physical button " + std::to_string(physical) +
                            " to release for pointer button " + std::to_string(button));
  }
  // A window manager's grab holds it back, or another device holds the
  // button too: the pointer is then where it lies once the release went
  // through, the moves held back with it taken, not where the burst read it.
  const PointerState after = state_of(sent.reads.back());
  const unsigned bit = button_mask(button);
  if ((after.buttons & bit) == 0) return after;
  return wait_for([bit](const PointerState& s) { return (s.buttons & bit) == 0; }, button, false);
}

// The release of a press held a while goes out at the point where the
// scope left the pointer, in the event that releases it: where the pointer
// still lies there this adds no move (a move to where the pointer is would
// reach programs as one more motion with the button down, a stroke on a
// canvas), and where another client or device moved it while the button was
// down, the release is let go at the press's point all the same.
void HeldButtons::release_held(int button) {
  const int physical = physical_button_for(button, false);
  const PointerState now = pointer_state(root_);
  const bool stayed = in_place(now);
  const std::optional<Point> point = trail_.empty() ? std::nullopt : std::optional<Point>(trail_.back());
  const PointerState after = let_go(button, physical, point);
  if (!stayed) throw_moved(button, now, "while it held down");
  // Moved between the look and the release, which went where it was taken.
  if (point && !at(after, root_, *point)) throw_moved(button, after, "as this call let go of");
}

}  // namespace qv::input
