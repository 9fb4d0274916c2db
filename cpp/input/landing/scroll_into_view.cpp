#include "input/landing/scroll_into_view.hpp"

#include <X11/X.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/elements/element_reach.hpp"
#include "desktop/elements/element_screen.hpp"
#include "desktop/elements/row_places.hpp"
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

// The rows of the list that holds the element as an item, where its toolkit
// may keep the places of rows that it no longer shows (row_places.hpp):
// which of them the list shows where, as every read since the command began
// tells.
class ListRows {
 public:
  ListRows(el::Element list, const el::Element& item) : list_(std::move(list)), item_(el::row_id(item)) {}

  // Reads the rows' places anew; false where the list holds too many rows
  // to read. A read while the view moves may hold rows from before and
  // after one of its program's frames: what the rows did is taken only
  // from reads of a view at rest (settle).
  bool read() {
    std::optional<std::vector<el::RowPlaces::Row>> rows = el::read_row_places(list_);
    if (!rows) return false;
    last_ = std::move(*rows);
    return true;
  }
  // The last read is of the view at rest: what it shows is taken.
  void settle() { places_.take(last_); }
  std::optional<size_t> item() const { return places_.index_of(item_); }
  // Whether the list shows the element's row at the place it reports.
  bool shows_item() const {
    const std::optional<size_t> i = item();
    return i && places_.shows(*i);
  }
  // Whether it is sure of that: the list has moved since the row was read first.
  bool knows_item() const {
    const std::optional<size_t> i = item();
    return i && places_.known(*i);
  }
  // The first and last rows that the list is seen to lay out in an area
  // of the screen.
  std::optional<std::pair<size_t, size_t>> laid_out_in(const Rect& area) {
    // The list holds still while what it shows scrolls: one frame maps
    // every point.
    if (!frame_) frame_ = el::list_frame(list_);
    if (!*frame_) return std::nullopt;
    const auto [left, top] = el::reported_point(**frame_, area.left, area.top);
    const auto [right, bottom] = el::reported_point(**frame_, area.left + area.width, area.top + area.height);
    return places_.laid_out_in(Rect{left, top, right - left, bottom - top});
  }
  // What the last read found, to tell a move of the list.
  std::vector<Rect> places() const {
    std::vector<Rect> out;
    for (const el::RowPlaces::Row& r : last_) out.push_back(r.place);
    return out;
  }

 private:
  el::Element list_;
  std::string item_;
  std::vector<el::RowPlaces::Row> last_;
  el::RowPlaces places_;
  std::optional<std::optional<el::ListFrame>> frame_;
};

// What a look after a turn sees of how far the view went: where the element
// that shows it lies, and where its rows may keep places that the list no
// longer shows them at, every row's place: a row looked at may keep its
// place as it leaves the view, while the others move.
struct Sight {
  Rect rect;
  std::vector<Rect> rows;
  bool operator==(const Sight&) const = default;
};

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

// What `see` sees once the program has taken the turns: it changes from
// `before` within kSettleSeconds, then holds still between two looks.
// `before` when it did not change.
template <typename See>
Sight settled(const See& see, const Sight& before, const core::InterruptCheck& check) {
  const core::Deadline first(kSettleSeconds);
  Sight now = see();
  while (now == before && !first.expired()) {
    core::interruptible_sleep(kLookSeconds, check);
    now = see();
  }
  const core::Deadline still(kSettleSeconds * 4);
  while (now != before && !still.expired()) {
    core::interruptible_sleep(kLookSeconds, check);
    Sight next = see();
    if (next == now) break;
    now = std::move(next);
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
  // A turn that only shows which rows move (ListRows), made either way.
  bool probe = false;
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
  // `rows`: the rows of the element's list, where its toolkit may keep the
  // places of rows that the list no longer shows.
  Scroll(const el::Element& e, const Aim& aim, const el::ScrollingView& view, int screen, ListRows* rows)
      : e_(e), aim_(aim), view_(view), screen_(screen), rows_(rows),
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
      const auto see = [&] { return sight(t.ref); };
      const Sight before = see();
      const Rect from = rows_ != nullptr ? item_rect() : before.rect;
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
      const Sight after = settled(see, before, check);
      if (rows_ != nullptr) rows_->settle();
      if (after == before) {  // the view scrolls no further
        // Where the list has not been seen to move yet, its other way may
        // still show whether it shows the element's row.
        if (t.probe || (rows_ != nullptr && !rows_->knows_item())) {
          at_end_[t.forward] = true;
          continue;
        }
        if (!t.fallback) return false;
        axis.done = true;
        continue;
      }
      if (rows_ != nullptr) at_end_[!t.forward] = false;
      const Rect to = rows_ != nullptr ? item_rect() : after.rect;
      if (placed(from) && placed(to)) {
        // A view that takes the sideways wheel as up and down (GTK's menus)
        // scrolls no further sideways.
        if (axis.sideways && from.left == to.left) return false;
        learn(axis, axis.sideways ? from.left - to.left : from.top - to.top, t);
      }
    }
    return false;
  }

  // Whether the list's rows were read, and the list moved neither way.
  bool list_held_still() const {
    return rows_ != nullptr && at_end_[0] && at_end_[1] && !rows_->knows_item();
  }

  // Turns back what run() turned, and takes the pointer back; where the
  // list's rows are read, once it holds still again.
  void undo(const core::InterruptCheck& check) {
    const Sight before = rows_ != nullptr ? sight(e_) : Sight{};
    bool turned = false;
    for (Axis* axis : {&down_, &across_}) {
      if (axis->net != 0) turn(*axis, std::abs(axis->net), axis->net < 0, over_, check);
      turned = turned || axis->net != 0;
      axis->net = 0;
    }
    if (rows_ != nullptr && turned) {
      settled([&] { return sight(e_); }, before, check);
      rows_->settle();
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

  // Where `ref` lies; where the element's list may keep the places of rows
  // it no longer shows, every row's place instead, read anew.
  Sight sight(const el::Element& ref) const {
    if (rows_ == nullptr) return {el::bounding_rectangle(ref), {}};
    rows_->read();
    return {Rect{}, rows_->places()};
  }

  // The element's rectangle where its list shows it there (as the last
  // read of the view at rest tells); nothing elsewhere.
  Rect item_rect() const { return rows_->shows_item() ? el::bounding_rectangle(e_) : Rect{}; }

  // The element's point, where its list shows it.
  std::optional<std::pair<int, int>> placed_point() const {
    if (rows_ != nullptr) {
      rows_->read();
      rows_->settle();
      if (!rows_->shows_item()) return std::nullopt;
    }
    return point_in(el::bounding_rectangle(e_), aim_);
  }

  Look look_at_element() {
    const Rect& area = view_.area;
    if (const auto p = placed_point()) {
      // Where the list is seen to show its row, the press lands there: it
      // need not come to the middle.
      if (rows_ != nullptr && rows_->knows_item() && holds(area, p->first, p->second)) return {true, {}};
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
    if (rows_ != nullptr) return look_by_rows();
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

  // Where the list may keep the places of rows that it no longer shows, on
  // which side of the rows it lays out in the view the element's row lies
  // in the list's order tells the way, up and down. Which rows it lays out
  // shows only once it has moved: till then a notch either way.
  Look look_by_rows() {
    const std::optional<size_t> item = rows_->item();
    if (!item) return {};
    if (!rows_->knows_item()) {
      for (const bool forward : {true, false}) {
        if (!at_end_[forward]) return {false, Turns{e_, &down_, forward, 1, false, true}};
      }
      return {};
    }
    const auto shown = rows_->laid_out_in(view_.area);
    // Between the rows laid out, a row that is not is no row that the view
    // shows anywhere.
    if (!shown || (*item >= shown->first && *item <= shown->second)) return {};
    const bool forward = *item > shown->second;
    if (at_end_[forward] || down_.done) return {};
    if (auto t = search(down_, forward ? 1 : -1, e_, false)) return {false, t};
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
  ListRows* const rows_;
  // Where the list's rows are read: the ways (index: forward) in which the
  // list was found at its end, moving nothing.
  bool at_end_[2] = {false, false};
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
  // The rows of the element's list, where its toolkit may keep the places
  // of rows that the list no longer shows: read at every look.
  std::optional<ListRows> rows;
  bool first = true;
  // A list that scrolls nowhere lays out every row it holds: a row that it
  // places somewhere is there, as in any other list.
  bool still = false;
  const auto look = [&] {
    el::Views views = el::views_of(e);
    const Rect rect = el::bounding_rectangle(e);
    const Rect bounds = el::window_bounds(e, views, rect, screen.area);
    const Rect through = el::shown_through(views, bounds);
    InView v{rect, std::move(views), bounds, through};
    if (first && v.views.items && el::keeps_places_of_unshown_items(e)) {
      rows.emplace(v.views.views[*v.views.items].element, *v.views.item);
    }
    first = false;
    if (rows && !rows->read()) rows.reset();
    if (rows) rows->settle();
    v.elsewhere = rows && !rows->shows_item() && !(still && v.rect.width > 0 && v.rect.height > 0);
    return v;
  };
  const auto shows = [&](const InView& v) {
    const auto p = point_in(v.rect, aim);
    return p && on_screen(p->first, p->second, v.through) && !v.elsewhere;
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
  Scroll scroll(e, aim, *view, screen.number, rows ? &*rows : nullptr);
  const bool there = scroll.run(check);
  still = scroll.list_held_still();
  now = look();
  if (there || shows(now)) return now;
  // The command fails: the view and the pointer go back to where they were.
  scroll.undo(check);
  return look();
}

}  // namespace qv::input
