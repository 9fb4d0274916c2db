// Which physical button a pointer map turns into the button a script asks
// for: a pure function, no display.
#include "input/pointer/pointer_map.hpp"

#include <gtest/gtest.h>

namespace qv::input {
namespace {

// The map is indexed by physical button, counted from 1, and each entry is the button it makes, so
// the lookup runs backwards: in {3, 2, 1, 4, 5}, button 1 stands in third place, which gives
// physical button 3.
struct MapCase {
  const char* name;
  PointerMap map;
  int button;
  int physical;  // 0: no physical button makes it
};

// An entry of 0 marks a button that makes nothing. Asking for button 0 must therefore give 0 even
// with {0, 2, 3}, where a plain search would find it in first place and answer 1.
const MapCase kCases[] = {
    {"the usual map leaves every button in place", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 1},
    {"the usual map, the right button", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 3},
    {"a left-handed map: left comes from the third button", {3, 2, 1, 4, 5}, 1, 3},
    {"a left-handed map: right comes from the first button", {3, 2, 1, 4, 5}, 3, 1},
    {"a left-handed map leaves the middle button alone", {3, 2, 1, 4, 5}, 2, 2},
    {"natural scrolling: down comes from the wheel's up", {1, 2, 3, 5, 4}, 5, 4},
    {"natural scrolling: up comes from the wheel's down", {1, 2, 3, 5, 4}, 4, 5},
    {"a disabled button makes nothing", {0, 2, 3, 4, 5}, 1, 0},
    {"the wheel turned off", {1, 2, 3, 0, 0}, 5, 0},
    {"a button that no entry makes", {3, 2, 0, 4, 5}, 1, 0},
    {"a button beyond the map", {1, 2, 3, 4, 5}, 9, 0},
    {"a side button beyond the core buttons", {1, 2, 3, 4, 5, 6, 7, 9, 8}, 9, 8},
    {"an empty map", {}, 1, 0},
    {"no button 0", {0, 2, 3}, 0, 0},
};

class PhysicalButton : public ::testing::TestWithParam<MapCase> {};

TEST_P(PhysicalButton, IsTheOneTheMapTurnsIntoTheButton) {
  const MapCase& c = GetParam();
  EXPECT_EQ(physical_button(c.map, c.button), c.physical) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Maps, PhysicalButton, ::testing::ValuesIn(kCases));

TEST(PointerMapText, IsWrittenAsXmodmapTakesIt) {
  // Entries are written in physical order with single spaces between them and none at the end.
  EXPECT_EQ(pointer_map_text({3, 2, 1, 4, 5}), "3 2 1 4 5");
  EXPECT_EQ(pointer_map_text({}), "");
}

}  // namespace
}  // namespace qv::input
