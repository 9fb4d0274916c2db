#pragma once
// Where a list shows its rows, for a toolkit that reports a place for rows
// it does not show: GTK 4 lays out only the rows of its list views that lie
// in view, and a row that it no longer lays out (scrolled out of the view,
// or filtered out of a drop-down's list by its search entry and back)
// keeps the place where it was laid out last, while the list shows another
// row there; a row that it has not laid out yet lies in the list's corner
// with no size. Its own answer to what lies at a point (GetAccessibleAtPoint)
// names nothing, or the first row, for most points of such a list.
//
// What tells them apart is what a scroll does: every row laid out moves
// with the view, so once the view has moved between two reads, a row that
// moved is laid out where it lies now, and one that kept its place is laid
// out only where it lies in line with those (a row that scrolls back to
// where it was laid out last keeps its place too). Before the view has
// moved, a row shows at its place where the slot of no other row there
// overlaps its own: rows lie a row's height and a gap apart, and the list
// lays out every slot of what it shows.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"

namespace qv::desktop::elements {

// Whether the element's toolkit may report a place for an item of a list
// that the list does not show it at (GTK 4's).
bool keeps_places_of_unshown_items(const Element& e);

class RowPlaces {
 public:
  struct Row {
    std::string id;  // the row's object, as its program names it
    Rect place;      // as the program reports it; empty where it reports none
  };

  // Takes a read of every row of the list, in the list's order, made while
  // the list held still; whether rows moved since the read before (one row
  // that both reads hold did).
  bool take(std::vector<Row> rows);
  const std::vector<Row>& rows() const { return rows_; }
  // The row of the last read that `id` names.
  std::optional<size_t> index_of(const std::string& id) const;
  // Whether the list shows the row `i` of the last read at its place.
  bool shows(size_t i) const;
  // Whether the list has been seen to move since the row `i` was read
  // first: then shows(i) is sure either way.
  bool known(size_t i) const;
  // The first and last of the rows that the list is seen to lay out (it
  // has moved) with some of their place inside `area`, in the frame of
  // the places; none where it lays out none there.
  std::optional<std::pair<size_t, size_t>> laid_out_in(const Rect& area) const;

 private:
  // What the reads tell of a row: nothing yet (the view has not moved
  // since it was read first), that it moved with the view, or that it kept
  // its place while the view moved.
  enum class Known { Unknown, Moved, Kept };
  void find_laid_out();
  // The part of the list that the row at `r` takes: its place and half the
  // gap between rows above and below it.
  Rect slot(const Rect& r) const;
  std::vector<Row> rows_;
  std::vector<Known> known_;
  // The rows that the list is seen to lay out: those that moved with the
  // view, and the rows in line with them above and below.
  std::vector<bool> laid_out_;
  // The gap between two rows, as most rows one after the other lie apart.
  int gap_ = 0;
};

// The rows that `list` holds (its children) and the places it reports for
// them; none where it holds more than anyone lists in a view of rows (a
// table of every cell of a sheet), whose places are taken as they come.
std::optional<std::vector<RowPlaces::Row>> read_row_places(const Element& list);
// The name that read_row_places gives a row of the list.
std::string row_id(const Element& row);

// Where a list lies on the screen and where its program reports it: the
// frame of the places of its rows. None where it lies nowhere.
struct ListFrame {
  Rect placed;
  Rect reported;
};
std::optional<ListFrame> list_frame(const Element& list);
// A point of the screen in the frame of the places.
std::pair<int, int> reported_point(const ListFrame& f, int x, int y);

}  // namespace qv::desktop::elements
