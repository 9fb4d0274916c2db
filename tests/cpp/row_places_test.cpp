// Which rows a list that keeps the places of rows it no longer lays out
// (GTK 4's list views) shows where: rows 16 pixels high, 32 apart, in a
// view from 17 to 401.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/elements/row_places.hpp"

namespace qv::desktop::elements {
namespace {

// A row that GTK has not laid out yet: in the list's corner with no size.
constexpr int N = INT_MIN;

// Rows "0", "1", ... at the tops given.
std::vector<RowPlaces::Row> rows_at(const std::vector<int>& tops) {
  std::vector<RowPlaces::Row> rows;
  for (size_t i = 0; i < tops.size(); ++i) {
    rows.push_back({std::to_string(i), tops[i] == N ? Rect{4, 17, 0, 0} : Rect{12, tops[i], 282, 16}});
  }
  return rows;
}

std::vector<bool> shown(const RowPlaces& places) {
  std::vector<bool> out;
  for (size_t i = 0; i < places.rows().size(); ++i) out.push_back(places.shows(i));
  return out;
}

TEST(RowPlaces, TellsTheRowsALaidOutListShowsFromThoseThatKeepAPlace) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> reads;  // the tops of rows 0..5, a read of the list at rest each
    std::vector<bool> shows;
    std::optional<std::pair<size_t, size_t>> laid_out;  // in the view, once the list moved
  };
  const Case cases[] = {
      {"a list as it opens: rows in their slots, the others not laid out yet",
       {{25, 57, 89, 121, N, N}},
       {true, true, true, true, false, false},
       std::nullopt},
      {"a row from before on the slot of another: neither of them",
       {{25, 57, 89, 121, N, 57}},
       {true, false, true, true, false, false},
       std::nullopt},
      {"rows a little closer than most are rows in their slots still",
       {{25, 57, 87, 119, N, N}},
       {true, true, true, true, false, false},
       std::nullopt},
      {"a row from before in the gap between two rows takes half of both their slots",
       {{25, 57, 89, 121, N, 41}},
       {false, false, true, true, false, false},
       std::nullopt},
      {"scrolled by 50: the rows that moved are laid out, the one that kept its place is not",
       {{25, 57, 89, 121, N, 57}, {-25, 7, 39, 71, 103, 57}},
       {true, true, true, true, true, false},
       std::make_pair(size_t{1}, size_t{4})},
      {"scrolled back to where a row was laid out last: in line with the rows that moved",
       {{25, 57, 89, 121, N, N}, {25, 7, 39, 71, 103, N}, {25, 57, 89, 121, 153, N}},
       {true, true, true, true, true, false},
       std::make_pair(size_t{0}, size_t{4})},
      {"a read that finds nothing moved keeps what the last move showed",
       {{25, 57, 89, 121, N, 57}, {-25, 7, 39, 71, 103, 57}, {-25, 7, 39, 71, 103, 57}},
       {true, true, true, true, true, false},
       std::make_pair(size_t{1}, size_t{4})},
  };
  for (const Case& c : cases) {
    RowPlaces places;
    bool moved = false;
    for (const auto& read : c.reads) moved = places.take(rows_at(read)) || moved;
    EXPECT_EQ(shown(places), c.shows) << c.what;
    EXPECT_EQ(moved, c.reads.size() > 1) << c.what;
    EXPECT_EQ(places.laid_out_in(Rect{4, 17, 298, 384}), c.laid_out) << c.what;
    EXPECT_EQ(places.known(0), c.reads.size() > 1) << c.what;
  }
}

TEST(RowPlaces, FindsRowsByTheirObjectsAcrossReads) {
  RowPlaces places;
  places.take(rows_at({25, 57}));
  // A row that its list made meanwhile (a filter emptied) is not known yet.
  std::vector<RowPlaces::Row> later = rows_at({-7, 25});
  later.push_back({"new", Rect{12, 57, 282, 16}});
  EXPECT_TRUE(places.take(later));
  EXPECT_EQ(places.index_of("new"), std::optional<size_t>{2});
  EXPECT_EQ(places.index_of("gone"), std::nullopt);
  EXPECT_TRUE(places.known(1));
  EXPECT_FALSE(places.known(2));
  EXPECT_TRUE(places.shows(2));
}

TEST(RowPlaces, MapsPointsOfTheScreenToTheListsOwnFrame) {
  const ListFrame frame{Rect{811, 496, 298, 384}, Rect{4, 17, 298, 384}};
  EXPECT_EQ(reported_point(frame, 811, 496), std::make_pair(4, 17));
  EXPECT_EQ(reported_point(frame, 960, 688), std::make_pair(153, 209));
  // Twice the size on the screen: a scaled window.
  const ListFrame scaled{Rect{100, 100, 596, 768}, Rect{4, 17, 298, 384}};
  EXPECT_EQ(reported_point(scaled, 400, 500), std::make_pair(154, 217));
}

}  // namespace
}  // namespace qv::desktop::elements
