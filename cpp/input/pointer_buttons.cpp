#include "input/pointer_buttons.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "input/others_buttons.hpp"
#include "input/pointer_map.hpp"
#include "input/xtest_device.hpp"

namespace qv::input {

namespace {

using Kind = xtest::PointerInput::Kind;

// How long the server may hold a button event back before it is reported as
// not delivered. A window manager that takes clicks through a synchronous
// grab (to focus the window clicked) freezes the pointer until it lets the
// event go, which takes it a while when it is busy (reloading its keyboard
// after a keymap change, say).
constexpr double kDeliverySeconds = 5.0;
// How long the looks at a delivery come closer together.
constexpr double kSoonSeconds = 0.02;
// Clicks of one write: a few kilobytes, well inside the connection's buffer.
constexpr int kClicksPerBurst = 50;

std::string buttons_down_text(unsigned state) {
  return (state & kButtonBits) == 0 ? "no button down" : buttons_named(state) + " down";
}

std::string point_words(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The physical button for `button` on the map as it is now; raises when
// the map makes it from none.
int physical_for(int button, bool down) {
  const PointerMap map = current_pointer_map();
  const int physical = physical_button(map, button);
  if (physical == 0) {
    throw core::Unsupported("the pointer map (" + pointer_map_text(map) + ") makes pointer button " +
                            std::to_string(button) + " from no physical button: nothing was " +
                            (down ? "pressed" : "released"));
  }
  return physical;
}

[[noreturn]] void throw_lacking(int button, int physical) {
  throw core::Unsupported("the pointer map (" + pointer_map_text(current_pointer_map()) +
                          ") makes pointer button " + std::to_string(button) +
                          " from physical button " + std::to_string(physical) +
                          ", which XTest's pointer does not have: nothing was pressed");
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

std::string buttons_named(unsigned bits) {
  std::string list;
  int count = 0;
  for (int b = 1; b <= 5; ++b) {
    if (!(bits & button_mask(b))) continue;
    if (count++) list += " and ";
    list += std::to_string(b);
  }
  return (count == 1 ? "button " : "buttons ") + list;
}

PointerState pointer_state() {
  desktop::x11::DisplayLock lock;
  Window root_return = 0, child = 0;
  int wx = 0, wy = 0;
  PointerState state;
  // On another screen of the display the answer is false, and still gives
  // the buttons and the place on that screen.
  XQueryPointer(lock.display(), lock.root(), &root_return, &child, &state.x, &state.y, &wx, &wy,
                &state.buttons);
  state.root = root_return;
  return state;
}

HeldButtons::HeldButtons(core::InterruptCheck check) : check_(std::move(check)) {}

// Looks at the pointer until `done` holds for it, and answers it then: an
// event has then gone through, past any grab that held it, and a key or
// click sent after it comes after it. core::Error after kDeliverySeconds,
// saying which event of `button` (its press or its release) did not come.
PointerState HeldButtons::wait_for(const std::function<bool(const PointerState&)>& done, int button,
                                   bool press) const {
  const core::Deadline deadline(kDeliverySeconds);
  for (;;) {
    const PointerState state = pointer_state();
    if (done(state)) return state;
    stop_if_ending();
    if (deadline.expired()) {
      throw core::Error(
          "the " + std::string(press ? "press" : "release") + " of pointer button " +
          std::to_string(button) + " was not delivered within " +
          std::to_string(static_cast<int>(kDeliverySeconds)) + " s (the pointer shows " +
          buttons_down_text(state.buttons) +
          "): another program's grab (the window manager's) holds the pointer" +
          (press ? ", so the click may arrive late or not at all; the button is released again"
                 : ", or another device holds the button down"));
    }
    // A window manager lets a click through within a millisecond or two.
    const bool soon = deadline.remaining_seconds() > kDeliverySeconds - kSoonSeconds;
    std::this_thread::sleep_for(soon ? std::chrono::microseconds(200) : std::chrono::milliseconds(2));
  }
}

// Until the server's pointer shows `button` down (or up).
void HeldButtons::wait_delivered(int button, bool down) const {
  const unsigned bit = button_mask(button);
  if (bit == 0) return;
  (void)wait_for([&](const PointerState& s) { return ((s.buttons & bit) != 0) == down; }, button,
                 down);
}

void HeldButtons::stop_if_ending() const {
  if (hold_ && hold_->ending()) throw core::Interrupted();
}

core::InterruptCheck HeldButtons::wait_check(core::InterruptCheck check) const {
  return [this, check = std::move(check)] {
    stop_if_ending();
    if (check) check();
  };
}

HeldButtons::~HeldButtons() {
  if (held_.empty()) return;
  // Not waited for: a grab that held a press back holds its release too, and
  // the error that ended the scope is already on its way. A drag stops where
  // the scope took the pointer last.
  std::vector<xtest::PointerInput> releases;
  if (!trail_.empty()) releases = move_to_point(trail_.back());
  for (auto h = held_.rbegin(); h != held_.rend(); ++h) {
    releases.push_back({Kind::up, 0, 0, static_cast<unsigned>(h->physical)});
  }
  held_.clear();
  try {
    (void)xtest::pointer_burst(releases);
  } catch (...) {
    // The display went away: the buttons stay noted, and go up before the
    // process ends (xtest_device.hpp).
  }
}

void HeldButtons::press(int button) {
  const int physical = physical_for(button, true);
  (void)wait_for_others_buttons(check_);
  if (!hold_) hold_.emplace();
  if (!xtest::button(physical, true)) throw_lacking(button, physical);
  held_.push_back({button, physical});
  wait_delivered(button, true);
}

void HeldButtons::release(int button) {
  // The server changes no entry of the map while its button is down, and no
  // two entries make one button: the map still makes `button` from the
  // physical button its press used.
  const int physical = physical_for(button, false);
  std::erase_if(held_, [button](const Held& h) { return h.button == button; });
  if (!xtest::button(physical, false)) {
    throw core::Unsupported("XTest's pointer has no physical button " + std::to_string(physical) +
                            " to release for pointer button " + std::to_string(button));
  }
  wait_delivered(button, false);
}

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

// A press that went out whole (`reads`: the pointer before the burst, a
// pixel aside where `aside`, after it). The move of a burst that went
// through shows in the last read, but one to where the pointer was already
// would not: that burst went a pixel aside first and was read there. A burst
// that did not go through waits behind another client's grab that holds the
// pointer frozen (a window manager taking the click of another robot): it
// goes through in order once the grab lets it.
void HeldButtons::settle(int button, Point target, bool ends_down, unsigned own_before,
                         const std::vector<xtest::PointerSeen>& reads, std::optional<Point> aside) {
  const xtest::PointerSeen& first = reads.front();
  const xtest::PointerSeen& last = reads.back();
  root_ = first.root;
  trail_ = {target};
  const bool through = aside ? at(state_of(reads[1]), first.root, *aside) : !same(last, first);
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
// `ends_down` one press that stays down.
void HeldButtons::press_whole(int button, int physical, const PointerState& before, Point target,
                              int clicks, bool ends_down) {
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
  if (ends_down) held_.push_back({button, physical});
  const xtest::PointerBurst sent = xtest::pointer_burst(burst);
  if (sent.refused) {
    if (ends_down) held_.pop_back();
    throw_lacking(button, physical);
  }
  settle(button, target, ends_down, own_before, sent.reads, aside);
}

void HeldButtons::click(int button, PointAt at_point, int count) {
  const int physical = physical_for(button, true);
  for (int done = 0; done < count;) {
    const PointerState before = before_press(button);
    const Point target = at_point ? *at_point : Point{before.x, before.y};
    const int n = std::min(kClicksPerBurst, count - done);
    press_whole(button, physical, before, target, n, false);
    done += n;
  }
}

void HeldButtons::press_at(int button, PointAt at_point) {
  const int physical = physical_for(button, true);
  const PointerState before = before_press(button);
  const Point target = at_point ? *at_point : Point{before.x, before.y};
  if (!hold_) hold_.emplace();
  press_whole(button, physical, before, target, 1, true);
}

void HeldButtons::move_held(int x, int y) {
  const PointerState now = pointer_state();
  if (!in_place(now)) {
    throw_moved(held_.empty() ? 0 : held_.back().button, now, "while it held down");
  }
  xtest::motion(x, y);
  trail_.push_back({x, y});
}

void HeldButtons::release_held(int button) {
  const int physical = physical_for(button, false);
  const PointerState now = pointer_state();
  const bool stayed = in_place(now);
  std::erase_if(held_, [button](const Held& h) { return h.button == button; });
  std::vector<xtest::PointerInput> burst;
  if (!trail_.empty()) burst = move_to_point(trail_.back());
  burst.push_back({Kind::up, 0, 0, static_cast<unsigned>(physical)});
  if (xtest::pointer_burst(burst).refused) {
    throw core::Unsupported("XTest's pointer has no physical button " + std::to_string(physical) +
                            " to release for pointer button " + std::to_string(button));
  }
  if (!stayed) throw_moved(button, now, "while it held down");
  wait_delivered(button, false);
}

void HeldButtons::keep() { held_.clear(); }

}  // namespace qv::input
