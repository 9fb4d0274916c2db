// The person's taps of Shift among the raw key events of their keyboards,
// with the events the process sent itself on those keyboards left out: no
// display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/keys/own_key_events.hpp"
#include "input/methods/person_switch_taps.hpp"

namespace qv::input {

namespace {

constexpr int kKeyboard = 7, kOther = 9;
constexpr unsigned kShiftL = 50, kShiftR = 62, kA = 38, kN = 57;

RawKeyWatch::Event press(unsigned key, int device = kKeyboard) { return {device, key, true}; }
RawKeyWatch::Event release(unsigned key, int device = kKeyboard) { return {device, key, false}; }

struct TapsCase {
  const char* name;
  std::vector<RawKeyWatch::Event> seen;  // as the raw watch saw them
  std::vector<RawKeyWatch::Event> sent;  // of those, what the process sent
  unsigned taps;
};

class ShiftTaps : public ::testing::TestWithParam<TapsCase> {};

TEST_P(ShiftTaps, AreThePersonsOwn) {
  EXPECT_EQ(shift_taps(others_events(GetParam().seen, GetParam().sent), {kShiftL, kShiftR}), GetParam().taps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShiftTaps,
    ::testing::Values(
        TapsCase{"none", {}, {}, 0},
        TapsCase{"one", {press(kShiftL), release(kShiftL)}, {}, 1},
        TapsCase{"right_shift", {press(kShiftR), release(kShiftR)}, {}, 1},
        TapsCase{"two", {press(kShiftL), release(kShiftL), press(kShiftL), release(kShiftL)}, {}, 2},
        // Shift with a letter is a capital, not a switch; a letter alone is no Shift.
        TapsCase{"with_a_key", {press(kShiftL), press(kA), release(kA), release(kShiftL)}, {}, 0},
        TapsCase{"a_letter", {press(kN), release(kN)}, {}, 0},
        // A key pressed on another keyboard of the person's in between.
        TapsCase{"with_a_key_elsewhere", {press(kShiftL), press(kA, kOther), release(kShiftL)}, {}, 0},
        TapsCase{"both_shifts", {press(kShiftL), press(kShiftR), release(kShiftR), release(kShiftL)}, {}, 0},
        // Held from before the call: its release is no tap.
        TapsCase{"held_before", {release(kShiftL)}, {}, 0},
        // Held across keystrokes, each of which let it go and pressed it
        // again for them: still one tap.
        TapsCase{"set_aside_by_strokes",
                 {press(kShiftL), release(kShiftL), press(kShiftL), release(kShiftL), press(kShiftL),
                  release(kShiftL)},
                 {release(kShiftL), press(kShiftL), release(kShiftL), press(kShiftL)},
                 1},
        // Let go for a run of strokes and left up; the person's release
        // comes while it is up.
        TapsCase{"left_up_for_a_run", {press(kShiftL), release(kShiftL), release(kShiftL)}, {release(kShiftL)}, 1},
        // Let go in the moment before a stroke that pressed it again, which
        // the process then let go once more.
        TapsCase{"let_go_before_a_stroke",
                 {press(kShiftL), release(kShiftL), release(kShiftL), press(kShiftL), release(kShiftL)},
                 {release(kShiftL), press(kShiftL), release(kShiftL)},
                 1},
        // Two taps, each let go for a run of strokes: the process's second
        // release comes after the person's first.
        TapsCase{"two_left_up_for_runs",
                 {press(kShiftL), release(kShiftL), release(kShiftL), press(kShiftL), release(kShiftL),
                  release(kShiftL)},
                 {release(kShiftL), release(kShiftL)},
                 2},
        // Held from before the call and set aside: nothing of the person's.
        TapsCase{"held_before_and_set_aside",
                 {release(kShiftL), press(kShiftL), release(kShiftL)},
                 {release(kShiftL), press(kShiftL)},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnKeyEvents, RecordsWhatIsSentWhileItLives) {
  OwnKeyEvents::note(press(kShiftL));
  OwnKeyEvents first;
  OwnKeyEvents::note(release(kShiftL));
  {
    OwnKeyEvents second;
    OwnKeyEvents::note(press(kShiftR));
    EXPECT_EQ(second.sent(), std::vector<RawKeyWatch::Event>{press(kShiftR)});
  }
  OwnKeyEvents::note(release(kShiftR));
  EXPECT_EQ(first.sent(), (std::vector<RawKeyWatch::Event>{release(kShiftL), press(kShiftR), release(kShiftR)}));
}

}  // namespace

}  // namespace qv::input
