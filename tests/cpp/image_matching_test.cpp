// Template scores, their exact second look near a threshold, and the search
// that turns them into one point per appearance.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "image/template_scores.hpp"
#include "image/template_search.hpp"

namespace qv::image {

void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

core::Picture noise(int width, int height, int channels, int low, int high, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(low, high);
  core::Picture p{width, height, channels, {}};
  p.pixels.resize(static_cast<std::size_t>(width) * height * channels);
  for (auto& v : p.pixels) v = static_cast<std::uint8_t>(value(rng));
  return p;
}

core::Picture cut(const core::Picture& from, int x, int y, int width, int height) {
  core::Picture p{width, height, from.channels, {}};
  for (int r = 0; r < height; ++r)
    for (int i = 0; i < width * from.channels; ++i)
      p.pixels.push_back(from.pixels[(static_cast<std::size_t>(y + r) * from.width + x) *
                                         from.channels + i]);
  return p;
}

void paste(core::Picture& into, const core::Picture& what, int x, int y) {
  for (int r = 0; r < what.height; ++r)
    for (int i = 0; i < what.width * what.channels; ++i)
      into.pixels[(static_cast<std::size_t>(y + r) * into.width + x) * into.channels + i] =
          what.pixels[static_cast<std::size_t>(r) * what.width * what.channels + i];
}

// The coefficient straight from its definition, in double precision.
double reference_score(const core::Picture& a, const core::Picture& t, int x, int y) {
  const int ch = t.channels;
  const double n = static_cast<double>(t.width) * t.height;
  double num = 0, wa = 0, wt = 0;
  for (int c = 0; c < ch; ++c) {
    double ma = 0, mt = 0;
    for (int r = 0; r < t.height; ++r)
      for (int k = 0; k < t.width; ++k) {
        ma += a.pixels[((static_cast<std::size_t>(y + r) * a.width) + x + k) * ch + c];
        mt += t.pixels[(static_cast<std::size_t>(r) * t.width + k) * ch + c];
      }
    ma /= n;
    mt /= n;
    for (int r = 0; r < t.height; ++r)
      for (int k = 0; k < t.width; ++k) {
        const double da = a.pixels[((static_cast<std::size_t>(y + r) * a.width) + x + k) * ch + c] - ma;
        const double dt = t.pixels[(static_cast<std::size_t>(r) * t.width + k) * ch + c] - mt;
        num += da * dt;
        wa += da * da;
        wt += dt * dt;
      }
  }
  return num / std::sqrt(wa * wt);
}

bool has(const std::vector<Match>& matches, int x, int y) {
  for (const auto& m : matches)
    if (m.x == x && m.y == y) return true;
  return false;
}

class ExactCopies : public ::testing::TestWithParam<int> {};

// Flat bright areas are where single precision strays most: an exact copy
// there scores visibly under 1 before its second look.
TEST_P(ExactCopies, ScoreOneAndAreFoundAtAccuracyOne) {
  const int channels = GetParam();
  for (auto [low, high] : {std::pair{0, 255}, std::pair{240, 255}, std::pair{250, 255}}) {
    const core::Picture area = noise(160, 120, channels, low, high, 3 + low);
    const core::Picture templ = cut(area, 37, 21, 20, 15);
    EXPECT_EQ(exact_score(area.view(), templ.view(), 37, 21), 1.0);
    const auto found = matches_at_least(area.view(), templ.view(), 1.0);
    ASSERT_EQ(found.size(), 1u) << low;
    EXPECT_EQ(found[0].x, 37);
    EXPECT_EQ(found[0].y, 21);
    EXPECT_EQ(found[0].score, 1.0);
    EXPECT_TRUE(any_match_at_least(area.view(), templ.view(), 1.0));

    // One pixel one step off: no longer a copy, never 1.
    core::Picture changed = templ;
    changed.pixels[7] = static_cast<std::uint8_t>(changed.pixels[7] == 255 ? 254 : changed.pixels[7] + 1);
    EXPECT_LT(exact_score(area.view(), changed.view(), 37, 21), 1.0);
    EXPECT_TRUE(matches_at_least(area.view(), changed.view(), 1.0).empty()) << low;
    EXPECT_FALSE(any_match_at_least(area.view(), changed.view(), 1.0));
  }
}

INSTANTIATE_TEST_SUITE_P(GrayAndColour, ExactCopies, ::testing::Values(1, 3));

TEST(TemplateScores, ExactScoresAgreeWithTheDefinition) {
  std::mt19937 rng(5);
  for (int channels : {1, 3}) {
    const core::Picture area = noise(90, 70, channels, 0, 255, 9);
    const core::Picture templ = noise(13, 9, channels, 30, 200, 10);
    for (int i = 0; i < 200; ++i) {
      const int x = static_cast<int>(rng() % (90 - 13 + 1));
      const int y = static_cast<int>(rng() % (70 - 9 + 1));
      EXPECT_NEAR(exact_score(area.view(), templ.view(), x, y),
                  reference_score(area, templ, x, y), 1e-12);
    }
  }
}

// Smooth bright pictures put many placements near a low threshold (the
// path that narrows each margin with window sums); noise puts few there.
// Either way the placements found are exactly those whose exact score
// reaches the threshold, across the bands the map is scored in.
TEST(TemplateScores, PlacementsFoundAreThoseWhoseExactScoreReachesTheThreshold) {
  core::Picture smooth{300, 290, 1, {}};
  std::mt19937 rng(77);
  for (int y = 0; y < 290; ++y)
    for (int x = 0; x < 300; ++x)
      smooth.pixels.push_back(static_cast<std::uint8_t>(
          200 + 20 * std::sin(x / 23.0) + 20 * std::cos(y / 19.0) + rng() % 4));
  const core::Picture rough = noise(300, 290, 1, 0, 255, 78);
  for (const core::Picture* area : std::vector<const core::Picture*>{&smooth, &rough}) {
    const core::Picture templ = cut(*area, 140, 125, 12, 10);  // across the first band's end
    for (double accuracy : {0.6, 0.95, 1.0}) {
      std::vector<std::pair<int, int>> expected, found;
      for (int y = 0; y + 10 <= 290; ++y)
        for (int x = 0; x + 12 <= 300; ++x)
          if (exact_score(area->view(), templ.view(), x, y) >= accuracy) expected.emplace_back(x, y);
      for (const auto& m : matches_at_least(area->view(), templ.view(), accuracy)) {
        found.emplace_back(m.x, m.y);
      }
      EXPECT_EQ(found, expected) << (area == &smooth ? "smooth " : "rough ") << accuracy;
      EXPECT_FALSE(expected.empty());
    }
  }
}

TEST(TemplateScores, AScoreEqualToTheAccuracyIsKept) {
  const core::Picture area = noise(120, 90, 1, 0, 255, 21);
  core::Picture templ = cut(area, 50, 40, 16, 16);
  // Blend the copy so that its score is high but not 1.
  for (std::size_t i = 0; i < templ.pixels.size(); i += 5) templ.pixels[i] = 128;
  const double score = exact_score(area.view(), templ.view(), 50, 40);
  ASSERT_GT(score, 0.5);
  ASSERT_LT(score, 1.0);
  EXPECT_TRUE(has(matches_at_least(area.view(), templ.view(), score), 50, 40));
  EXPECT_TRUE(any_match_at_least(area.view(), templ.view(), score));
  const double above = std::nextafter(score, 2.0);
  EXPECT_FALSE(has(matches_at_least(area.view(), templ.view(), above), 50, 40));
}

TEST(TemplateScores, ATemplateLargerThanTheAreaMatchesNowhere) {
  const core::Picture area = noise(40, 30, 3, 0, 255, 1);
  for (auto [w, h] : {std::pair{41, 30}, std::pair{40, 31}, std::pair{60, 50}}) {
    const core::Picture templ = noise(w, h, 3, 0, 255, 2);
    EXPECT_TRUE(matches_at_least(area.view(), templ.view(), 0.5).empty());
    EXPECT_FALSE(any_match_at_least(area.view(), templ.view(), 0.5));
    EXPECT_TRUE(find_template(area.view(), templ.view(), 0.5, {0, 0}, {0, 0}).empty());
  }
  // The same size fits once.
  const core::Picture same = cut(area, 0, 0, 40, 30);
  EXPECT_EQ(matches_at_least(area.view(), same.view(), 1.0).size(), 1u);
}

TEST(TemplateScores, AFlatAreaScoresZeroForATemplateWithAPattern) {
  core::Picture flat_area{30, 20, 1, std::vector<std::uint8_t>(600, 200)};
  const core::Picture templ = noise(5, 4, 1, 0, 255, 6);
  EXPECT_EQ(exact_score(flat_area.view(), templ.view(), 3, 3), 0.0);
  EXPECT_FALSE(any_match_at_least(flat_area.view(), templ.view(), 0.5));
}

core::Picture filled(int width, int height, int channels, std::array<std::uint8_t, 3> colour) {
  core::Picture p{width, height, channels, {}};
  for (int i = 0; i < width * height; ++i)
    p.pixels.insert(p.pixels.end(), colour.begin(), colour.begin() + channels);
  return p;
}

// A template of one colour has no pattern to correlate: it shows only where a
// block of its colour is, in the colour or the gray form of the area, never
// at a place of another colour (black, white, primaries, a title bar's gray).
struct OneColourCase {
  const char* name;
  int channels;
  std::array<std::uint8_t, 3> background;  // unused when `noisy`
  bool noisy;
  std::array<int, 4> block;  // x, y, width, height; width 0: none
  std::array<std::uint8_t, 3> block_colour;
  std::array<int, 2> size;  // of the template
  std::array<std::uint8_t, 3> colour;
  double accuracy;
  std::vector<Point> expected;
};

void PrintTo(const OneColourCase& c, std::ostream* os) { *os << c.name; }

class OneColourTemplates : public ::testing::TestWithParam<OneColourCase> {};

TEST_P(OneColourTemplates, ShowOnlyWhereABlockOfTheirColourIs) {
  const OneColourCase& c = GetParam();
  const int area_channels = 3;
  core::Picture area = c.noisy ? noise(160, 120, area_channels, 0, 255, 60)
                               : filled(160, 120, area_channels, c.background);
  if (c.block[2] > 0) {
    paste(area, filled(c.block[2], c.block[3], area_channels, c.block_colour), c.block[0],
          c.block[1]);
  }
  const core::Picture templ = filled(c.size[0], c.size[1], c.channels, c.colour);
  EXPECT_EQ(find_template(area.view(), templ.view(), c.accuracy, {0, 0}, {0, 0}), c.expected);
  EXPECT_EQ(any_match_at_least(area.view(), templ.view(), c.accuracy), !c.expected.empty());
}

constexpr std::array<std::uint8_t, 3> kRed{0, 0, 255};
constexpr std::array<std::uint8_t, 3> kGreen{0, 255, 0};
constexpr std::array<std::uint8_t, 3> kBlack{0, 0, 0};
constexpr std::array<std::uint8_t, 3> kWhite{255, 255, 255};
constexpr std::array<std::uint8_t, 3> kTitleBar{0x3c, 0x3b, 0x37};
constexpr std::array<std::uint8_t, 3> kWindow{0xf4, 0xf5, 0xf6};
// Gray of the red block as the area's gray form has it.
constexpr std::array<std::uint8_t, 3> kRedGray{76, 0, 0};
constexpr std::array<int, 4> kNone{0, 0, 0, 0};
constexpr std::array<int, 4> kBlock{50, 40, 60, 20};

INSTANTIATE_TEST_SUITE_P(
    ColoursPresentAbsentAndInPart, OneColourTemplates,
    ::testing::Values(
        OneColourCase{"black_in_noise", 3, {}, true, kNone, {}, {20, 10}, kBlack, 0.5, {}},
        OneColourCase{"white_in_noise", 3, {}, true, kNone, {}, {20, 10}, kWhite, 0.5, {}},
        OneColourCase{"green_beside_red", 3, {}, true, kBlock, kRed, {20, 10}, kGreen, 0.5, {}},
        OneColourCase{"title_bar_gray", 1, {}, true, kBlock, kRed, {20, 10}, {0x3b, 0, 0}, 0.5, {}},
        OneColourCase{"red_in_its_block", 3, {}, true, kBlock, kRed, {30, 20}, kRed, 0.9,
                      {{50, 40}, {80, 40}}},
        OneColourCase{"red_in_gray", 1, {}, true, kBlock, kRed, {30, 20}, kRedGray, 1.0,
                      {{50, 40}, {80, 40}}},
        // Wider than the block: at most three quarters of it is red.
        OneColourCase{"red_wider_than_its_block", 3, {}, true, kBlock, kRed, {80, 20}, kRed, 0.9,
                      {}},
        OneColourCase{"red_three_quarters", 3, {}, true, kBlock, kRed, {80, 20}, kRed, 0.75,
                      {{30, 40}}},
        OneColourCase{"red_cut_by_the_edge", 3, {}, true, {150, 40, 10, 20}, kRed, {20, 20}, kRed,
                      0.9, {}},
        // A whole area of another colour, or of the template's own.
        OneColourCase{"white_on_a_window", 3, kWindow, false, kNone, {}, {20, 10}, kWhite, 0.5, {}},
        OneColourCase{"title_bar_on_a_title_bar", 3, kTitleBar, false, kNone, {}, {80, 60},
                      kTitleBar, 1.0, {{0, 0}, {80, 0}, {0, 60}, {80, 60}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A template with a pattern in one channel only keeps the correlation: it is
// found where the pattern is.
TEST(TemplateScores, APatternInOneChannelIsFoundWhereItIs) {
  core::Picture area = noise(120, 90, 3, 0, 255, 70);
  core::Picture templ = filled(16, 12, 3, {0, 40, 200});
  const core::Picture blue = noise(16, 12, 1, 0, 255, 71);
  for (std::size_t i = 0; i < blue.pixels.size(); ++i) templ.pixels[i * 3] = blue.pixels[i];
  paste(area, templ, 33, 44);
  EXPECT_EQ(find_template(area.view(), templ.view(), 0.9, {0, 0}, {0, 0}),
            (std::vector<Point>{{33, 44}}));
}

// The exact score of a one-colour template is the share of the placement's
// pixels that are its colour: 1 only on a whole block of it.
TEST(TemplateScores, AOneColourTemplateScoresTheShareOfItsColour) {
  for (int channels : {1, 3}) {
    core::Picture area = filled(40, 30, channels, {9, 9, 9});
    paste(area, filled(10, 10, channels, {200, 100, 50}), 5, 5);
    const core::Picture templ = filled(10, 10, channels, {200, 100, 50});
    EXPECT_EQ(exact_score(area.view(), templ.view(), 5, 5), 1.0);
    EXPECT_EQ(exact_score(area.view(), templ.view(), 10, 5), 0.5);
    EXPECT_EQ(exact_score(area.view(), templ.view(), 20, 20), 0.0);
    core::Picture one_off = area;
    one_off.pixels[(7 * 40 + 7) * channels] = 201;
    EXPECT_EQ(exact_score(one_off.view(), templ.view(), 5, 5), 0.99);
    EXPECT_FALSE(any_match_at_least(one_off.view(), templ.view(), 1.0));
    EXPECT_TRUE(any_match_at_least(one_off.view(), templ.view(), 0.99));
  }
}

TEST(TemplateScores, GrayTemplatesMatchTheGrayFormOfAColourArea) {
  const core::Picture area = noise(80, 60, 3, 0, 255, 8);
  const core::Picture colour = cut(area, 20, 10, 12, 12);
  EXPECT_TRUE(has(matches_at_least(area.view(), colour.view(), 1.0), 20, 10));
  // Gray of the same pixels (the usual weights) is found too.
  core::Picture gray{12, 12, 1, {}};
  for (std::size_t i = 0; i < colour.pixels.size(); i += 3) {
    const double v = 0.114 * colour.pixels[i] + 0.587 * colour.pixels[i + 1] + 0.299 * colour.pixels[i + 2];
    gray.pixels.push_back(static_cast<std::uint8_t>(std::lround(v)));
  }
  EXPECT_TRUE(has(matches_at_least(area.view(), gray.view(), 0.99), 20, 10));
  EXPECT_THROW(matches_at_least(gray.view(), colour.view(), 0.9), core::InvalidArgument);
  EXPECT_THROW(matches_at_least(core::PixelView{}, gray.view(), 0.9), core::InvalidArgument);
}

TEST(TemplateSearch, OnePointPerAppearanceInReadingOrder) {
  core::Picture area = noise(400, 220, 1, 0, 255, 30);
  const core::Picture sprite = noise(20, 10, 1, 0, 255, 31);
  // Boxes at (200, 30), (40, 80), (10, 80): the last two only touch? No:
  // 10 + 20 = 30 < 40, apart. (60, 80) touches (40, 80) exactly.
  for (auto [x, y] : {std::pair{200, 30}, std::pair{40, 80}, std::pair{10, 80}, std::pair{60, 80}})
    paste(area, sprite, x, y);
  const auto points = find_template(area.view(), sprite.view(), 0.9, {100, 50}, {0, 0});
  const std::vector<Point> expected{{300, 80}, {110, 130}, {140, 130}, {160, 130}};
  EXPECT_EQ(points, expected);
  const auto centres = find_template(area.view(), sprite.view(), 0.9, {0, 0}, {10, 5});
  EXPECT_EQ(centres.front(), (Point{210, 35}));
}

TEST(TemplateSearch, OverlappingAppearancesGiveTheBetterOne) {
  core::Picture area = noise(200, 120, 1, 0, 255, 40);
  const core::Picture sprite = noise(24, 24, 1, 0, 255, 41);
  paste(area, sprite, 50, 40);
  paste(area, sprite, 60, 50);  // covers part of the first: the first is no longer whole
  const auto points = find_template(area.view(), sprite.view(), 0.5, {0, 0}, {0, 0});
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], (Point{60, 50}));
}

}  // namespace
}  // namespace qv::image
