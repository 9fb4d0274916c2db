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

// One way that the wheel scrolls a view: up and down (buttons 4 and 5), or
// sideways (6 and 7), and what its turns have shown of the view.
struct Axis {
  bool sideways = false;
  bool turned = false;
  int net = 0;            // notches turned forward (down, right), less those turned back
  int sense = 1;          // -1 for a view that scrolls against the wheel
  double per_notch = 0;   // pixels that what the view shows moves per notch, once seen
  bool at_end = false;
  // For an element placed nowhere: the turns of the next look, and the way
  // of the last (1 forward, -1 back).
  int burst = 1;
  bool narrowing = false;
  int last_way = 0;
  bool done = false;  // it scrolls no further that way, or passed the element
};

// The notches at `at`, over the view: whoever moved the pointer since.
void turn(const Axis& axis, int notches, bool forward, std::pair<int, int> at,
          const core::InterruptCheck& check) {
  for (int done = 0; done < notches; done += kNotchesPerTurn) {
    if (check) check();
    const int now = std::min(kNotchesPerTurn, notches - done);
    if (axis.sideways) {
      wheel_sideways(now, forward, check, at);
    } else {
      wheel(now, forward, 0, check, at);
    }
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

// The turns that one look at the element asks for: of `axis`, `forward`
// for an element below (right of) the middle of the view, `notches` how
// many, and the element whose move shows what they did: the element itself,
// or where its toolkit places it nowhere, the item that the view shows.
struct Turns {
  el::Element ref;
  Axis* axis = nullptr;
  bool forward = false;
  int notches = 0;
  // Where the view scrolls no further, the other axis is still to be tried.
  bool fallback = false;
};

// What a look finds: the element where it should be, turns to make, or
// neither (no turn of the wheel brings it there).
struct Look {
  bool there = false;
  std::optional<Turns> turns;
};

// The notches of `axis` that bring a point `off` pixels from the middle of
// a view `size` pixels across there; none where it is there enough: inside
// the view, and near its middle, or the view scrolls no further.
std::optional<int> notches_towards(const Axis& axis, int off, bool inside, int size) {
  const long wanted = axis.per_notch > 0 ? std::lround(std::abs(off) / axis.per_notch) : 1;
  if (inside && (std::abs(off) <= size / 4 || wanted == 0 || axis.at_end)) return std::nullopt;
  return static_cast<int>(std::clamp<long>(wanted, 1, kMaxBurst));
}

// The wheel over the view, the pointer taken there for the first turn.
class Scroll {
 public:
  Scroll(const el::Element& e, const Aim& aim, const el::ScrollingView& view, int screen)
      : e_(e), aim_(aim), view_(view), screen_(screen),
        middle_(view.area.top + view.area.height / 2),
        centre_(view.area.left + view.area.width / 2), over_(centre_, middle_) {
    across_.sideways = true;
  }

  // Turns the wheel until the element's point lies in the middle of the
  // view, or in the view where the view scrolls no further; false when it
  // could not be brought there.
  bool run(const core::InterruptCheck& check) {
    const core::Deadline budget(kBudgetSeconds);
    for (int round = 0; round < kMaxRounds && !budget.expired(); ++round) {
      const Look look = look_at_element();
      if (!look.turns) return look.there;
      const Turns& t = *look.turns;
      Axis& axis = *t.axis;
      const Rect before = el::bounding_rectangle(t.ref);
      const bool forward = t.forward == (axis.sense > 0);
      if (!pointer_.moved) {
        // The wheel turns where the pointer is: over the element's window,
        // not over one that covers its view.
        const Rect rect = el::bounding_rectangle(e_);
        const std::string_view role = ", where the wheel would scroll its view,";
        require_landing(e_, rect, screen_, centre_, middle_, role);
        const PointerState was = pointer_state();
        pointer_ = {true, was.x, was.y, desktop::x11::pointer_screen()};
        move_to_on_screen(screen_, centre_, middle_, false, 1.0, check);
        await_landing(e_, rect, screen_, centre_, middle_, role, check);
      }
      turn(axis, t.notches, forward, over_, check);
      axis.turned = true;
      axis.net += forward ? t.notches : -t.notches;
      const Rect after = settled(t.ref, before, check);
      if (after == before) {  // the view scrolls no further
        if (!t.fallback) return false;
        axis.done = true;
        continue;
      }
      if (placed(before) && placed(after)) {
        // A view that takes the sideways wheel as up and down (GTK's menus)
        // scrolls no further sideways.
        if (axis.sideways && before.left == after.left) return false;
        learn(axis, axis.sideways ? before.left - after.left : before.top - after.top, t);
      }
    }
    return false;
  }

  // Turns back what run() turned, and takes the pointer back.
  void undo(const core::InterruptCheck& check) {
    for (Axis* axis : {&down_, &across_}) {
      if (axis->net != 0) turn(*axis, std::abs(axis->net), axis->net < 0, over_, check);
      axis->net = 0;
    }
    if (pointer_.moved) {
      move_to_on_screen(pointer_.screen, pointer_.x, pointer_.y, false, 1.0, check);
    }
  }

 private:
  // What the turns `t` did to what the view shows: moved it up (left) by
  // `moved` pixels (a wheel turned down, or right, moves it up, or left).
  static void learn(Axis& axis, int moved, const Turns& t) {
    if (moved != 0 && (moved > 0) != t.forward) axis.sense = -axis.sense;
    const double expected = axis.per_notch * t.notches;
    if (axis.per_notch > 0 && std::abs(moved) < expected - axis.per_notch) {
      axis.at_end = true;  // the view stopped short: it is at its end
    } else {
      axis.per_notch = std::abs(moved) / static_cast<double>(t.notches);
    }
  }

  Look look_at_element() {
    const Rect& area = view_.area;
    if (const auto p = point_in(el::bounding_rectangle(e_), aim_)) {
      // Beside the view, the wheel turns sideways first, and once it has,
      // until the point lies near the middle, as up and down. Up and down
      // then only where the point lies above or below the view: a view
      // that scrolls one way only may take either wheel as its own (Qt's
      // columns of a file manager's compact view).
      const bool beside = p->first < area.left || p->first - area.left >= area.width;
      if (beside || across_.turned) {
        const int off = p->first - centre_;
        if (const auto n = notches_towards(across_, off, !beside, area.width)) {
          return {false, Turns{e_, &across_, off > 0, *n}};
        }
      }
      const int off = p->second - middle_;
      const bool inside = p->second >= area.top && p->second - area.top < area.height;
      if (!inside || down_.turned || !across_.turned) {
        if (const auto n = notches_towards(down_, off, inside, area.height)) {
          return {false, Turns{e_, &down_, off > 0, *n}};
        }
      }
      return {true, std::nullopt};
    }
    // Placed nowhere: on which side of the shown item it lies tells the
    // way, up and down first, then, in a table, sideways: once the view
    // scrolls no further up or down, or the row has been passed by a single
    // notch, it lies about the middle.
    if (!place_) place_ = el::place_in_table(view_);
    const std::optional<el::ShownItem> shown = el::item_shown_in(view_, *place_);
    if (!shown) return {};
    if (shown->below != 0 && !down_.done) {
      if (auto t = search(down_, shown->below, shown->item, shown->right != 0)) return {false, t};
    }
    if (shown->right != 0 && !across_.done) {
      if (auto t = search(across_, shown->right, shown->item, false)) return {false, t};
    }
    return {};
  }

  // The turns of `axis` towards an element placed nowhere, which lies `way`
  // from `shown`: they double until it shows or is passed, then halve at
  // every look. Passed by a single notch and still placed nowhere, it is no
  // item that the view shows anywhere that way (a hidden row): none.
  // `fallback` where the other axis is tried then.
  static std::optional<Turns> search(Axis& axis, int way, const el::Element& shown,
                                     bool fallback) {
    if (axis.last_way != 0 && axis.last_way != way) {
      if (axis.burst == 1) {
        axis.done = true;
        return std::nullopt;
      }
      axis.narrowing = true;
    }
    if (axis.narrowing) {
      axis.burst = std::max(1, axis.burst / 2);
    } else if (axis.last_way != 0) {
      axis.burst = std::min(kMaxBurst, axis.burst * 2);
    }
    axis.last_way = way;
    return Turns{shown, &axis, way > 0, axis.burst, fallback};
  }

  const el::Element& e_;
  const Aim aim_;
  const el::ScrollingView& view_;
  const int screen_;
  const int middle_;
  const int centre_;
  const std::pair<int, int> over_;  // where the wheel turns
  struct {
    bool moved = false;
    int x = 0, y = 0, screen = 0;  // where it was
  } pointer_;
  Axis down_;
  Axis across_;
  // Where the element's item lies in a table of several columns, asked once.
  std::optional<std::optional<el::CellPlace>> place_;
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
