/*
 * Checks a search that finds one anchor pixel from a comma-separated description. A colour entry
 * selects the candidate anchors, and each following dx|dy|colour entry adds a confirmation to the
 * candidates whose pixel at that offset matches. The anchor with the most confirmations wins and
 * is returned as x, y with the origin added. Small painted pictures pin each rule, and the last
 * test compares the search with a plain count over random input.
 */
#include "colour/colour_pattern.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "colour_test_picture.hpp"
#include "core/errors.hpp"

namespace qv::colour {
namespace {

using testing::Picture;

// 6 rows by 8 columns: FF0000 at (2, 3) and (4, 1), 00FF00 at (2, 4) and
// (4, 2), 0000FF at (3, 3).
Picture worked_example() {
  Picture p(6, 8);
  p.paint(2, 3, 0xFF0000).paint(4, 1, 0xFF0000);
  p.paint(2, 4, 0x00FF00).paint(4, 2, 0x00FF00);
  p.paint(3, 3, 0x0000FF);
  return p;
}

std::optional<Point> search(const Picture& p, const char* description, double accuracy = 1.0,
                            Point origin = {0, 0}) {
  return find_colour_pattern(p.view(), description, accuracy, origin);
}

TEST(ColourPattern, TheBestConfirmedAnchorWins) {
  const Picture p = worked_example();
  // The anchor at row 2, column 3 has green to its right and blue below, two confirmations; the
  // one at row 4, column 1 has only the green. The result is x 3, y 2, so the pair is swapped
  // against the paint order.
  const char* d = "FF0000,1|0|00FF00,0|1|0000FF";
  EXPECT_EQ(search(p, d), (Point{3, 2}));
  EXPECT_EQ(search(p, d, 0.75), (Point{3, 2}));  // 1.5 rounds to 2 confirmations
  EXPECT_EQ(search(p, d, 1.0, {100, 50}), (Point{103, 52}));
}

TEST(ColourPattern, AccuracyOneWaivesTheCountAndOthersRoundHalfToEven) {
  // An anchor with one of four offsets in place.
  Picture p(10, 10);
  // Of the four offsets used below only 1|0 lands on a painted pixel, so this anchor has one
  // confirmation.
  p.paint(5, 5, 0xFF0000).paint(5, 6, 0x00FF00);
  const char* d = "FF0000,1|0|00FF00,2|0|00FF00,0|1|00FF00,0|2|00FF00";
  EXPECT_EQ(search(p, d, 1.0), (Point{5, 5}));
  EXPECT_EQ(search(p, d, 0.9), std::nullopt);  // 3.6 rounds to 4
  // This pixel satisfies 2|0 as well, which makes two confirmations: enough for a need of 2, too
  // few for 3.
  p.paint(5, 7, 0x00FF00);
  EXPECT_EQ(search(p, d, 0.625), (Point{5, 5}));  // 2.5 rounds to 2
  EXPECT_EQ(search(p, d, 0.8), std::nullopt);    // 3.2 rounds to 3
}

TEST(ColourPattern, TiesGoToTheSmallestRowThenColumn) {
  Picture p(20, 60);
  for (auto [r, c] : {std::pair{10, 50}, {10, 20}, {12, 5}}) {
    p.paint(r, c, 0xFF0000).paint(r, c + 1, 0x00FF00).paint(r + 1, c, 0x0000FF);
  }
  // The repeated entry counts again, so all three anchors reach three confirmations. Row 10 beats
  // row 12 although the latter has the smallest column, and then column 20 beats 50.
  EXPECT_EQ(search(p, "FF0000,1|0|00FF00,0|1|0000FF,1|0|00FF00"), (Point{20, 10}));
}

TEST(ColourPattern, OnlyOffsetEntriesAfterAnAnchorConfirm) {
  const Picture p = worked_example();
  // An anchor without a confirmation is not a result, even at accuracy 1.
  EXPECT_EQ(search(p, "FF0000"), std::nullopt);
  // Two fields do not make an offset entry, so nothing is confirmed here.
  EXPECT_EQ(search(p, "FF0000,FF0000|7"), std::nullopt);
  EXPECT_EQ(search(p, "1|0|00FF00,FF0000"), std::nullopt);  // no anchors yet
  // An offset whose pixel lies outside the picture for every anchor.
  EXPECT_EQ(search(p, "FF0000,0|-5|00FF00"), std::nullopt);
  // 0|0 is an offset entry: the anchor's own pixel must also match.
  EXPECT_EQ(search(p, "FF0000-000000,0|0|FF0000"), (Point{3, 2}));
  EXPECT_EQ(search(p, "FF0000,0|0|00FF00"), std::nullopt);
}

TEST(ColourPattern, ALaterAnchorEntryReplacesTheCandidatesButKeepsConfirmations) {
  Picture p(8, 8);
  p.paint(1, 1, 0xFF0000).paint(1, 2, 0x00FF00);  // first anchor, confirmed once
  p.paint(5, 5, 0x0000FF).paint(6, 5, 0x00FFFF);  // second anchor, confirmed once
  const char* d = "FF0000,1|0|00FF00,0000FF,0|1|00FFFF";
  EXPECT_EQ(search(p, d), (Point{1, 1}));  // one each: the smaller row wins
  // The repeated last entry confirms row 5, column 5 twice. The first anchor keeps its one
  // confirmation but is no longer a candidate and gains none, so it loses.
  EXPECT_EQ(search(p, "FF0000,1|0|00FF00,0000FF,0|1|00FFFF,0|1|00FFFF"), (Point{5, 5}));
}

TEST(ColourPattern, OffsetsReadInTheHostLanguagesForms) {
  Picture p(30, 30);
  p.paint(10, 10, 0xFF0000).paint(24, 26, 0x00FF00);
  // Blanks and a plus sign are accepted: 16 columns right and 14 rows down from row 10, column 10
  // is the green pixel at row 24, column 26.
  EXPECT_EQ(search(p, "FF0000, 16 |+14|00FF00"), (Point{10, 10}));
}

TEST(ColourPattern, FaultsShowWhenTheirEntryIsReached) {
  const Picture p = worked_example();
  struct Case {
    const char* description;
    const char* error;
  };
  // A trailing comma leaves an empty entry that is read as a colour and fails. So does 5|3, since
  // two fields are not an offset; its blue pair is empty. In the last row the colour is read even
  // though no anchor exists yet.
  const Case cases[] = {
      {"FF0000,1|0|00FF00,", "invalid literal for int() with base 16: ''"},
      {"", "invalid literal for int() with base 16: ''"},
      {"FF0000,1.5|2|FF0000", "invalid literal for int() with base 10: '1.5'"},
      {"FF0000,x|y|FF0000", "invalid literal for int() with base 10: 'y'"},  // dy first
      {"5|3", "invalid literal for int() with base 16: ''"},
      {"1|0|GG0000-ZZ0000", "invalid literal for int() with base 16: 'ZZ'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    try {
      search(p, c.description);
      ADD_FAILURE() << "no error";
    } catch (const core::InvalidArgument& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(ColourPattern, MatchesTheCountingOfAListOfConfirmations) {
  // Random pictures of few colours and random descriptions: the winner is
  // the one a plain list of confirmations, counted and ranked, gives.
  std::mt19937 rng(7);
  const unsigned palette[] = {0xFF0000, 0x00FF00, 0x0000FF};
  const char* names[] = {"FF0000", "00FF00", "0000FF"};
  // The generator's fixed seed repeats the same rounds in each run, so a failure can be
  // reproduced.
  for (int round = 0; round < 200; ++round) {
    const int rows = 3 + static_cast<int>(rng() % 6), cols = 3 + static_cast<int>(rng() % 6);
    Picture p(rows, cols);
    std::vector<int> colour(static_cast<size_t>(rows * cols));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        colour[r * cols + c] = static_cast<int>(rng() % 3);
        p.paint(r, c, palette[colour[r * cols + c]]);
      }
    }
    std::string d = names[rng() % 3];
    struct Offset { int dx, dy, colour; };
    std::vector<Offset> offsets;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k) {
      // Offsets run from -2 to 2 in pictures 3 to 8 pixels wide and high, so some point beyond the
      // edge.
      offsets.push_back({static_cast<int>(rng() % 5) - 2, static_cast<int>(rng() % 5) - 2,
                         static_cast<int>(rng() % 3)});
      d += "," + std::to_string(offsets.back().dx) + "|" + std::to_string(offsets.back().dy) +
           "|" + names[offsets.back().colour];
    }
    const int anchor = d.starts_with("FF0000") ? 0 : d.starts_with("00FF00") ? 1 : 2;
    std::vector<std::pair<int, int>> list;
    for (const auto& o : offsets) {
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
          // Works backwards from the confirming pixel: one at row 4, column 5 with dx 2 and dy -1
          // belongs to the anchor at row 5, column 3. Positions outside the picture are dropped.
          const int ar = r - o.dy, ac = c - o.dx;
          if (ar < 0 || ar >= rows || ac < 0 || ac >= cols) continue;
          if (colour[ar * cols + ac] == anchor && colour[r * cols + c] == o.colour) {
            list.emplace_back(ar, ac);
          }
        }
      }
    }
    std::optional<Point> expected;
    if (!list.empty()) {
      std::map<std::pair<int, int>, int> counts;
      for (auto& pos : list) ++counts[pos];
      auto best = counts.begin();
      for (auto it = counts.begin(); it != counts.end(); ++it) {
        // The map is ordered by row, then column, and a strict comparison keeps the earlier entry
        // on a tie, which gives the tie rule of the search.
        if (it->second > best->second) best = it;
      }
      // The key is row, column while Point is x, y.
      expected = Point{best->first.second, best->first.first};
    }
    SCOPED_TRACE(d);
    EXPECT_EQ(search(p, d.c_str()), expected);
  }
}

}  // namespace
}  // namespace qv::colour
