#include "desktop/elements/row_places.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_session.hpp"

namespace qv::desktop::elements {

namespace {

// More rows than a list view that lays out only those in view holds (GTK
// 4.8 keeps a few hundred): past it a list's places are not read.
constexpr int kMaxRowsRead = 1000;

bool placed(const Rect& r) { return r.width > 0 && r.height > 0; }

bool overlap(const Rect& a, const Rect& b) {
  const Rect common = intersect(a, b);
  return common.width > 0 && common.height > 0;
}

std::string id_of(AtspiAccessible* a) {
  auto [bus, path] = identity(a);
  return bus + " " + path;
}

}  // namespace

bool keeps_places_of_unshown_items(const Element& e) {
  // GTK 3 places a row that it does not show nowhere (scroll_views.hpp).
  return e.kind() == Element::Kind::Accessible && is_gtk4(e.accessible()->get());
}

bool RowPlaces::take(std::vector<Row> rows) {
  std::unordered_map<std::string, size_t> before;
  for (size_t i = 0; i < rows_.size(); ++i) before.emplace(rows_[i].id, i);
  std::vector<std::optional<size_t>> was(rows.size());
  bool moved = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto found = before.find(rows[i].id);
    if (found == before.end()) continue;
    was[i] = found->second;
    moved = moved || rows_[found->second].place != rows[i].place;
  }
  std::vector<Known> known(rows.size(), Known::Unknown);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!was[i]) continue;
    if (!moved) {
      known[i] = known_[*was[i]];
    } else {
      known[i] = rows_[*was[i]].place != rows[i].place ? Known::Moved : Known::Kept;
    }
  }
  rows_ = std::move(rows);
  known_ = std::move(known);
  find_laid_out();
  return moved;
}

void RowPlaces::find_laid_out() {
  const size_t n = rows_.size();
  // The gap most rows one after the other leave: a row's place from before
  // lies anywhere.
  std::unordered_map<long, int> gaps;
  for (size_t i = 1; i < n; ++i) {
    const Rect& upper = rows_[i - 1].place;
    const Rect& lower = rows_[i].place;
    if (!placed(upper) || !placed(lower) || upper.left != lower.left) continue;
    const long gap = static_cast<long>(lower.top) - upper.top - upper.height;
    if (gap >= 0 && gap <= upper.height * 4L) ++gaps[gap];
  }
  gap_ = 0;
  int most = 0;
  for (const auto& [gap, count] : gaps) {
    if (count > most || (count == most && gap < gap_)) {
      most = count;
      gap_ = static_cast<int>(gap);
    }
  }
  laid_out_.assign(n, false);
  for (size_t i = 0; i < n; ++i) laid_out_[i] = known_[i] == Known::Moved && placed(rows_[i].place);
  // Rows lie one under the other in the list's order: a row that kept its
  // place right next to one that moved is laid out there.
  const auto in_line = [&](const Rect& upper, const Rect& lower) {
    return placed(upper) && placed(lower) && upper.left == lower.left &&
           static_cast<long>(upper.top) + upper.height + gap_ == lower.top;
  };
  for (size_t i = 1; i < n; ++i) {
    if (!laid_out_[i] && laid_out_[i - 1] && in_line(rows_[i - 1].place, rows_[i].place)) laid_out_[i] = true;
  }
  for (size_t i = n - 1; i-- > 0;) {
    if (!laid_out_[i] && laid_out_[i + 1] && in_line(rows_[i].place, rows_[i + 1].place)) laid_out_[i] = true;
  }
}

Rect RowPlaces::slot(const Rect& r) const {
  const int above = gap_ / 2;
  return Rect{r.left, r.top - above, r.width, r.height + gap_};
}

std::optional<size_t> RowPlaces::index_of(const std::string& id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return i;
  }
  return std::nullopt;
}

bool RowPlaces::shows(size_t i) const {
  if (laid_out_[i]) return true;
  if (known_[i] != Known::Unknown || !placed(rows_[i].place)) return false;
  // A row from before lies anywhere, over half a slot of another row at
  // least; rows one after the other a little closer than most overlap by
  // less.
  const Rect own = slot(rows_[i].place);
  for (size_t j = 0; j < rows_.size(); ++j) {
    if (j == i || !placed(rows_[j].place)) continue;
    if (!laid_out_[j] && known_[j] != Known::Unknown) continue;
    const Rect other = slot(rows_[j].place);
    const Rect common = intersect(own, other);
    if (common.width > 0 && common.height * 2L >= std::min(own.height, other.height)) return false;
  }
  return true;
}

bool RowPlaces::known(size_t i) const { return known_[i] != Known::Unknown; }

std::optional<std::pair<size_t, size_t>> RowPlaces::laid_out_in(const Rect& area) const {
  std::optional<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!laid_out_[i] || !overlap(rows_[i].place, area)) continue;
    if (!out) out.emplace(i, i);
    out->second = i;
  }
  return out;
}

std::optional<std::vector<RowPlaces::Row>> read_row_places(const Element& list) {
  if (list.kind() != Element::Kind::Accessible) return std::nullopt;
  AtspiAccessible* a = list.accessible()->get();
  AtspiLock lock;
  if (child_count(a) > kMaxRowsRead) return std::nullopt;
  std::vector<RowPlaces::Row> rows;
  for (const AccPtr& c : children(a)) {
    try {
      rows.push_back({id_of(c->get()), extents(c->get()).value_or(Rect{})});
    } catch (const core::ElementGone&) {
      // A row that its list dropped meanwhile shows nowhere.
    }
  }
  return rows;
}

std::string row_id(const Element& row) {
  return row.kind() == Element::Kind::Accessible ? id_of(row.accessible()->get()) : std::string{};
}

std::optional<ListFrame> list_frame(const Element& list) {
  if (list.kind() != Element::Kind::Accessible) return std::nullopt;
  const Rect placed_as = bounding_rectangle(list);
  const std::optional<Rect> reported = extents(list.accessible()->get());
  if (!reported || !placed(placed_as) || !placed(*reported)) return std::nullopt;
  return ListFrame{placed_as, *reported};
}

std::pair<int, int> reported_point(const ListFrame& f, int x, int y) {
  const auto along = [](int v, int from, int size, int to, int to_size) {
    return to + static_cast<int>(static_cast<long>(v - from) * to_size / size);
  };
  return {along(x, f.placed.left, f.placed.width, f.reported.left, f.reported.width),
          along(y, f.placed.top, f.placed.height, f.reported.top, f.reported.height)};
}

}  // namespace qv::desktop::elements
