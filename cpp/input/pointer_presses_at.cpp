#include "input/pointer_buttons.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <string>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "input/others_buttons.hpp"
#include "input/pointer_map.hpp"
#include "input/xtest_device.hpp"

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
  return {seen.x, seen.y, seen.buttons, seen.root};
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

std::vector<xtest::PointerInput> move_to_point(std::pair<int, int> p) {
  return {{Kind::move, p.first, p.second, 0}};
}

xtest::PointerSeen seen_of(const PointerState& s) { return {s.root, s.x, s.y, s.buttons}; }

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

PointerState HeldButtons::before_press(int button) {
  const PointerState now = wait_for_others_buttons(check_);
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
                         const xtest::PointerSeen& last) {
  root_ = first.root;
  trail_ = {target};
  const bool through =
      aside ? at(state_of(aside->second), root_, aside->first) : !same(last, first);
  if (!through) {
    const PointerState later = wait_for(
        [&](const PointerState& s) { return !same(seen_of(s), first); }, button, true);
    if (!at(later, root_, target)) throw_moved(button, later, "while the grab held back");
  } else {
    const unsigned others = first.buttons & kButtonBits & ~own_before;
    if (others != 0) throw_pressed_over_others(others);
    if (!at(state_of(last), root_, target)) {
      throw_moved(button, state_of(last), "within the write that moved it and pressed");
    }
    const unsigned bit = button_mask(button);
    if (((last.buttons & bit) != 0) == ends_down) return;
  }
  // A window manager that takes clicks through a grab holds the pointer
  // frozen after the press until it lets the press through.
  wait_delivered(button, ends_down);
}

// Moves to `target` and presses there in one write: `clicks` clicks, or with
// `ends_down` one press that stays down. With `probe`, a move a pixel aside
// after the press shows whether the pointer took it at once (live_), or a
// window manager's grab holds it frozen after the press.
void HeldButtons::press_whole(int button, int physical, const PointerState& before, Point target,
                              int clicks, bool ends_down, bool probe) {
  const unsigned own_before = own_button_bits();
  using Input = xtest::PointerInput;
  std::vector<Input> burst{{Kind::read}};
  std::optional<Point> aside;
  // A press that stays down shows in the state once it went through.
  const bool shows = ends_down && button_mask(button) != 0;
  if (!shows && at(before, before.root, target)) {
    aside = beside(before.root, target);
    burst.push_back({Kind::move, aside->first, aside->second});
    burst.push_back({Kind::read});
  }
  burst.push_back({Kind::move, target.first, target.second});
  const auto b = static_cast<unsigned>(physical);
  for (int i = 0; i < clicks; ++i) {
    burst.push_back({Kind::down, 0, 0, b});
    if (!ends_down) burst.push_back({Kind::up, 0, 0, b});
  }
  burst.push_back({Kind::read});
  const Point side = beside(before.root, target);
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
  settle(button, target, ends_down, own_before, reads.front(), aside_read,
         reads[reads.size() - (probe ? 2 : 1)]);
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
    (void)release_whole(button, physical);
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

// Once the pointer takes moves, the move back to where the scope left it
// and the release go out in one write under a server grab, as the press
// did: whatever another client did with the pointer while the button was
// down, the release is let go at the press's point.
std::optional<PointerState> HeldButtons::release_whole(int button, int physical) {
  std::optional<PointerState> moved;
  std::vector<xtest::PointerInput> burst;
  if (!trail_.empty()) {
    if (!live_) moved = wait_live(button, trail_.back());
    burst = move_to_point(trail_.back());
  }
  (void)let_go(button, physical, std::move(burst));
  return moved;
}

// `burst` and the release of `button` in one write; answers the pointer
// once the release has gone through.
PointerState HeldButtons::let_go(int button, int physical, std::vector<xtest::PointerInput> burst) {
  live_ = false;
  std::erase_if(held_, [button](const Held& h) { return h.button == button; });
  burst.push_back({Kind::up, 0, 0, static_cast<unsigned>(physical)});
  burst.push_back({Kind::read});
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

// The release of a press held a while goes out where the scope left the
// pointer. Where the pointer has left that point (another client or device
// moved it while the button was down), a move back goes in one write with
// the release under a server grab, as the press did, so that the release is
// let go at the press's point. Where it is still there the release goes on
// its own: a move to where the pointer is reaches programs as one more
// motion with the button down, a stroke on a canvas.
void HeldButtons::release_held(int button) {
  const int physical = physical_button_for(button, false);
  const PointerState now = pointer_state();
  const bool stayed = in_place(now);
  std::vector<xtest::PointerInput> burst;
  if (!trail_.empty() && !at(now, root_, trail_.back())) burst = move_to_point(trail_.back());
  const PointerState after = let_go(button, physical, std::move(burst));
  if (!stayed) throw_moved(button, now, "while it held down");
  // Moved between the look and the release, which went where it was taken.
  if (!trail_.empty() && !at(after, root_, trail_.back())) {
    throw_moved(button, after, "as this call let go of");
  }
}

}  // namespace qv::input
