#include "input/landing/scroll_into_view.hpp"

#include <X11/X.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "desktop/elements/element_reach.hpp"
#include "desktop/elements/element_screen.hpp"
#include "desktop/elements/scroll_views.hpp"
#include "desktop/x11/screens.hpp"
#include "input/pointer/pointer.hpp"
#include "input/landing/point_landing.hpp"
#include "input/pointer/pointer_buttons.hpp"

namespace qv::input {

namespace {

namespace el = desktop::elements;
using desktop::Rect;

// Bounds on the whole scroll: a list of twenty thousand rows is crossed in
// a few seconds (a notch is a few rows, and takes under a millisecond).
constexpr int kMaxRounds = 64;
constexpr double kBudgetSeconds = 10;
// Notches turned between two looks at where the element went, at the most.
constexpr int kMaxBurst = 2000;
constexpr int kNotchesPerTurn = 50;  // between two checks for Ctrl-C
// How long a program may take to show that it scrolled, and the time
// between looks while it is still moving.
constexpr double kSettleSeconds = 0.5;
constexpr double kLookSeconds = 0.03;

constexpr unsigned kHeld = ShiftMask | ControlMask | Mod1Mask | Mod4Mask | Button1Mask |
                           Button2Mask | Button3Mask | Button4Mask | Button5Mask;

bool placed(const Rect& r) { return r != Rect{}; }

std::optional<std::pair<int, int>> point_in(const Rect& r, const Aim& aim) {
  if (!placed(r)) return std::nullopt;
  return inner_point(r, aim.x, aim.y, aim.ratio_x, aim.ratio_y);
}

// The notches at `at`, over the view: whoever moved the pointer since.
void turn(int notches, bool down, std::pair<int, int> at, const core::InterruptCheck& check) {
  for (int done = 0; done < notches; done += kNotchesPerTurn) {
    if (check) check();
    wheel(std::min(kNotchesPerTurn, notches - done), down, 0, check, at);
  }
}

// Where `ref` lies once its program has taken the turns: it moves from
// `before` within kSettleSeconds, then holds still between two looks.
// `before` when it did not move.
Rect settled(const el::Element& ref, const Rect& before, const core::InterruptCheck& check) {
  const core::Deadline first(kSettleSeconds);
  Rect now = el::bounding_rectangle(ref);
  while (now == before && !first.expired()) {
    core::interruptible_sleep(kLookSeconds, check);
    now = el::bounding_rectangle(ref);
  }
  const core::Deadline still(kSettleSeconds * 4);
  while (now != before && !still.expired()) {
    core::interruptible_sleep(kLookSeconds, check);
    const Rect next = el::bounding_rectangle(ref);
    if (next == now) break;
    now = next;
  }
  return now;
}

// The turns that one look at the element asks for: `down` for an element
// below the middle of the view, `notches` how many, and the element whose
// move shows what they did: the element itself, or where its toolkit places
// it nowhere, the item that the view shows.
struct Turns {
  el::Element ref;
  bool down = false;
  int notches = 0;
};

// What a look finds: the element where it should be, turns to make, or
// neither (no turn of the wheel brings it there).
struct Look {
  bool there = false;
  std::optional<Turns> turns;
};

// The wheel over the view, the pointer taken there for the first turn.
class Scroll {
 public:
  Scroll(const el::Element& e, const Aim& aim, const el::ScrollingView& view, int screen)
      : e_(e), aim_(aim), view_(view), screen_(screen),
        middle_(view.area.top + view.area.height / 2),
        over_(view.area.left + view.area.width / 2, middle_) {}

  // Turns the wheel until the element's point lies in the middle of the
  // view, or in the view where the view scrolls no further; false when it
  // could not be brought there.
  bool run(const core::InterruptCheck& check) {
    const core::Deadline budget(kBudgetSeconds);
    for (int round = 0; round < kMaxRounds && !budget.expired(); ++round) {
      const Look look = look_at_element();
      if (!look.turns) return look.there;
      const Turns& t = *look.turns;
      const Rect before = el::bounding_rectangle(t.ref);
      const bool down = t.down == (sense_ > 0);
      if (!pointer_.moved) {
        // The wheel turns where the pointer is: over the element's window,
        // not over one that covers its view.
        const int x = over_.first;
        const Rect rect = el::bounding_rectangle(e_);
        const std::string_view role = ", where the wheel would scroll its view,";
        require_landing(e_, rect, screen_, x, middle_, role);
        const PointerState was = pointer_state();
        pointer_ = {true, was.x, was.y, desktop::x11::pointer_screen()};
        move_to_on_screen(screen_, x, middle_, false, 1.0, check);
        await_landing(e_, rect, screen_, x, middle_, role, check);
      }
      turn(t.notches, down, over_, check);
      net_ += down ? t.notches : -t.notches;
      const Rect after = settled(t.ref, before, check);
      if (after == before) return false;  // the view scrolls no further
      if (placed(before) && placed(after)) learn(before.top - after.top, t);
    }
    return false;
  }

  // Turns back what run() turned, and takes the pointer back.
  void undo(const core::InterruptCheck& check) {
    if (net_ != 0) turn(std::abs(net_), net_ < 0, over_, check);
    net_ = 0;
    if (pointer_.moved) {
      move_to_on_screen(pointer_.screen, pointer_.x, pointer_.y, false, 1.0, check);
    }
  }

 private:
  // What the turns `t` did to what the view shows: moved it up by `moved`
  // pixels (a wheel turned down moves it up).
  void learn(int moved, const Turns& t) {
    if (moved != 0 && (moved > 0) != t.down) sense_ = -sense_;
    const double expected = per_notch_ * t.notches;
    if (per_notch_ > 0 && std::abs(moved) < expected - per_notch_) {
      at_end_ = true;  // the view stopped short: it is at its end
    } else {
      per_notch_ = std::abs(moved) / static_cast<double>(t.notches);
    }
  }

  Look look_at_element() {
    const Rect& area = view_.area;
    if (const auto p = point_in(el::bounding_rectangle(e_), aim_)) {
      // Beside the view: the wheel scrolls up and down only.
      if (p->first < area.left || p->first - area.left >= area.width) return {};
      const int off = p->second - middle_;
      const bool inside = p->second >= area.top && p->second - area.top < area.height;
      const long wanted = per_notch_ > 0 ? std::lround(std::abs(off) / per_notch_) : 1;
      if (inside && (std::abs(off) <= area.height / 4 || wanted == 0 || at_end_)) {
        return {true, std::nullopt};
      }
      return {false, Turns{e_, off > 0, static_cast<int>(std::clamp<long>(wanted, 1, kMaxBurst))}};
    }
    // Placed nowhere: on which side of the shown item it lies tells the
    // way. The turns double until it shows or is passed, then halve at every
    // look. Passed by a single notch and still placed nowhere, it is no item
    // that the view shows anywhere (a hidden row).
    const std::optional<el::ShownItem> shown = el::item_shown_in(view_);
    if (!shown) return {};
    const int way = shown->element_after ? 1 : -1;
    if (last_way_ != 0 && last_way_ != way) {
      if (burst_ == 1) return {};
      narrowing_ = true;
    }
    if (narrowing_) {
      burst_ = std::max(1, burst_ / 2);
    } else if (last_way_ != 0) {
      burst_ = std::min(kMaxBurst, burst_ * 2);
    }
    last_way_ = way;
    return {false, Turns{shown->item, shown->element_after, burst_}};
  }

  const el::Element& e_;
  const Aim aim_;
  const el::ScrollingView& view_;
  const int screen_;
  const int middle_;
  const std::pair<int, int> over_;  // where the wheel turns
  struct {
    bool moved = false;
    int x = 0, y = 0, screen = 0;  // where it was
  } pointer_;
  int net_ = 0;           // notches turned down, less those turned up
  int sense_ = 1;         // -1 for a view that scrolls against the wheel
  double per_notch_ = 0;  // pixels that what the view shows moves per notch, once seen
  bool at_end_ = false;
  // For an element placed nowhere: the turns of the next look, and the way
  // of the last (1 down, -1 up).
  int burst_ = 1;
  bool narrowing_ = false;
  int last_way_ = 0;
};

}  // namespace

std::pair<int, int> aimed_point(const InView& v, const Aim& aim) {
  const auto whole = inner_point(v.rect, aim.x, aim.y, aim.ratio_x, aim.ratio_y);
  if (on_screen(whole.first, whole.second, v.through)) return whole;
  const Rect shown = intersect(v.rect, v.through);
  if (!placed(shown)) return whole;
  const auto part = inner_point(shown, aim.x, aim.y, aim.ratio_x, aim.ratio_y);
  return {aim.x ? whole.first : part.first, aim.y ? whole.second : part.second};
}

InView bring_into_view(const el::Element& e, const Aim& aim, const el::ElementScreen& screen,
                       const core::InterruptCheck& check) {
  el::require_pointer_window(e);
  const auto look = [&] {
    el::Views views = el::views_of(e);
    const Rect rect = el::bounding_rectangle(e);
    const Rect bounds = el::window_bounds(e, views, rect, screen.area);
    const Rect through = el::shown_through(views, bounds);
    return InView{rect, std::move(views), bounds, through};
  };
  const auto shows = [&](const InView& v) {
    const auto p = point_in(v.rect, aim);
    return p && on_screen(p->first, p->second, v.through);
  };
  InView now = look();
  if (shows(now)) return now;
  if (el::scroll_to(e)) {
    now = look();
    if (shows(now)) return now;
  }
  if (pointer_state().buttons & kHeld) return now;
  const std::optional<el::ScrollingView> view = el::scrolling_view(now.views, now.bounds);
  if (!view) return now;
  Scroll scroll(e, aim, *view, screen.number);
  const bool there = scroll.run(check);
  now = look();
  if (there || shows(now)) return now;
  // The command fails: the view and the pointer go back to where they were.
  scroll.undo(check);
  return look();
}

}  // namespace qv::input
