// The sizes a window that asks for size steps and limits may get: what
// window managers make of a request, rounded either way, before or after
// the limits, or not at all. And what other clients write on a window (its
// frame's sides, its size hints, its workspace): numbers no window could
// have count as none, and no sum overflows.
// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "desktop/x11/geometry.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/x11/display.hpp"
#include "desktop/x11/windows.hpp"
#include "x11_test_window.hpp"

namespace qv::desktop::x11 {
namespace {

TEST(WindowGeometry, SizesWithinTheStepsAndLimitsAreKept) {
  // A terminal's cells: base 2, steps 9 wide and 17 high, at least 285 x 210
  // (between two steps), at most 1001 x 801.
  const SizeSteps cells{2, 2, 9, 17, 285, 210, 1001, 801};
  struct Case {
    int asked_width, asked_height, got_width, got_height;
    bool kept;
  };
  const Case cases[] = {
      {794, 592, 794, 592, true},    // asked, and on the steps
      {800, 600, 794, 597, true},    // rounded down
      {800, 600, 803, 597, true},    // rounded to the nearer step
      {800, 600, 800, 600, true},    // steps not kept to
      {800, 600, 785, 597, false},   // a whole step short
      {800, 600, 797, 597, false},   // off the steps
      {100, 100, 285, 210, true},    // the least size
      {100, 100, 281, 206, true},    // the least size, rounded down after
      {100, 100, 290, 223, true},    // or up
      {100, 100, 100, 100, false},   // below the least size
      {1500, 1000, 1001, 801, true}, // the largest size
      {1500, 1000, 1500, 1000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keeps_to_steps(cells, c.asked_width, c.asked_height, c.got_width, c.got_height), c.kept)
        << c.asked_width << "x" << c.asked_height << " -> " << c.got_width << "x" << c.got_height;
  }
  // No steps and no limits: exactly what was asked. A largest size below the
  // least is none.
  EXPECT_TRUE(keeps_to_steps(SizeSteps{}, 640, 480, 640, 480));
  EXPECT_FALSE(keeps_to_steps(SizeSteps{}, 640, 480, 639, 480));
  EXPECT_TRUE(keeps_to_steps(SizeSteps{0, 0, 1, 1, 300, 300, 200, 200}, 640, 480, 640, 480));
}

// --- properties any client can write ------------------------------------------

using qv::testing::DisplayPtr;
using qv::testing::eventually;
using qv::testing::TestWindow;

class ForgedProperties : public ::testing::Test {
 protected:
  DisplayPtr dpy = qv::testing::open_test_display();

  // A window the window manager has framed.
  std::unique_ptr<TestWindow> framed() {
    auto w = std::make_unique<TestWindow>(dpy.get(), qv::testing::WindowOptions{.x = 200, .y = 150});
    const Window id = w->id();
    EXPECT_TRUE(eventually([&] {
      const auto listed = listed_client_ids();
      return std::find(listed.begin(), listed.end(), id) != listed.end() && is_viewable(id) &&
             frame_of(id) != id;
    })) << "the window manager did not frame the test window";
    return w;
  }

  // What another client writes: 32-bit CARDINALs as Xlib takes them.
  void write(Window w, const char* property, const std::vector<unsigned long>& items) {
    std::vector<long> longs(items.begin(), items.end());
    XChangeProperty(dpy.get(), w, XInternAtom(dpy.get(), property, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(longs.data()), static_cast<int>(longs.size()));
    XSync(dpy.get(), False);
  }

  Window frame_of(Window w) { return qv::testing::frame_of(dpy.get(), w); }

  // A rectangle as X has it: the window's geometry, border included.
  Rect x_rect(Window w) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(dpy.get(), w, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(dpy.get(), w, root, 0, 0, &x, &y, &child);
    return Rect{x - static_cast<int>(border), y - static_cast<int>(border), static_cast<int>(width + 2 * border),
                static_cast<int>(height + 2 * border)};
  }
};

constexpr unsigned long kNearTop = (1UL << 31) - 811;  // near 2^31, as a hostile client writes
constexpr unsigned long kMinusOne = 0xFFFFFFFFUL;       // -1 read back as a long

TEST_F(ForgedProperties, FrameSidesNoWindowCouldHaveAreNone) {
  auto w = framed();
  const Window id = w->id();
  const Rect client = x_rect(id);
  struct Case {
    const char* what;
    std::vector<unsigned long> sides;  // left, right, top, bottom
    bool believed;
  };
  const Case cases[] = {
      {"sides near 2^31", {kNearTop, 0, kNearTop, 0}, false},
      {"-1 on every side", {kMinusOne, kMinusOne, kMinusOne, kMinusOne}, false},
      {"one side past what X carries", {4, 4, 40000, 4}, false},
      {"three sides", {4, 4, 20}, false},
      {"sides a frame can have", {3, 5, 22, 7}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(id, "_NET_FRAME_EXTENTS", c.sides);
    const Rect expected = c.believed ? Rect{client.left - 3, client.top - 22, client.width + 8, client.height + 29}
                                     : x_rect(frame_of(id));
    EXPECT_EQ(window_geometry(id)->outer, expected);
    EXPECT_EQ(client_window(id)->rect, expected);

    write(id, "_GTK_FRAME_EXTENTS", c.sides);
    EXPECT_EQ(shadow_margins(id), c.believed ? (Margins{3, 5, 22, 7}) : Margins{});
  }
}

// A resize takes the frame's sides off the size asked: sides of -1 would
// make the window two pixels wider than asked on each axis.
TEST_F(ForgedProperties, AResizeIsTheSizeAskedWhateverTheSidesSay) {
  auto w = framed();
  const Window id = w->id();
  for (const unsigned long side : {kMinusOne, kNearTop}) {
    SCOPED_TRACE(side);
    write(id, "_NET_FRAME_EXTENTS", {side, side, side, side});
    ASSERT_TRUE(resize(id, 400, 300, 3.0));
    EXPECT_EQ(x_rect(frame_of(id)).width, 400);
    EXPECT_EQ(x_rect(frame_of(id)).height, 300);
    ASSERT_TRUE(resize(id, 460, 330, 3.0));
  }
}

TEST_F(ForgedProperties, SizeHintsPastWhatXCarriesAreNone) {
  // A window the window manager leaves alone: openbox itself ends on some
  // of these hints.
  TestWindow w(dpy.get(), {.override_redirect = true});
  const Window id = w.id();
  struct Case {
    const char* what;
    long flags;
    int pairs[4][2];  // least, base, step and largest size, as the flags say
    SizeSteps expected;
  };
  const Case cases[] = {
      {"a least size near 2^31", PMinSize, {{0x7FFFFFF0, 100}}, SizeSteps{}},
      {"a negative base size", PBaseSize, {{}, {-5, 10}}, SizeSteps{}},
      {"steps near 2^31", PResizeInc, {{}, {}, {0x7FFFFFFF, 17}}, SizeSteps{}},
      {"a largest size past what X carries", PMaxSize, {{}, {}, {}, {40000, 500}}, SizeSteps{}},
      {"sizes a window can ask for", PMinSize | PBaseSize | PResizeInc | PMaxSize,
       {{30, 40}, {2, 3}, {9, 17}, {900, 700}}, SizeSteps{2, 3, 9, 17, 30, 40, 900, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XSizeHints hints{};
    hints.flags = c.flags;
    hints.min_width = c.pairs[0][0], hints.min_height = c.pairs[0][1];
    hints.base_width = c.pairs[1][0], hints.base_height = c.pairs[1][1];
    hints.width_inc = c.pairs[2][0], hints.height_inc = c.pairs[2][1];
    hints.max_width = c.pairs[3][0], hints.max_height = c.pairs[3][1];
    XSetWMNormalHints(dpy.get(), id, &hints);
    XSync(dpy.get(), False);
    DisplayLock lock;
    const SizeSteps got = size_steps(lock.display(), id);
    EXPECT_EQ(std::vector<int>({got.base_width, got.base_height, got.width_step, got.height_step, got.min_width,
                                got.min_height, got.max_width, got.max_height}),
              std::vector<int>({c.expected.base_width, c.expected.base_height, c.expected.width_step,
                                c.expected.height_step, c.expected.min_width, c.expected.min_height,
                                c.expected.max_width, c.expected.max_height}));
  }
}

TEST_F(ForgedProperties, AWorkspaceTheWindowManagerHasNotIsNone) {
  auto w = framed();
  const Window id = w->id();
  struct Case {
    const char* what;
    unsigned long workspace;
    std::optional<long> other;
  };
  // The test desktop's window manager keeps several workspaces and shows
  // the first.
  const Case cases[] = {
      {"on every workspace", kMinusOne, std::nullopt},
      {"past the last workspace", 4096, std::nullopt},
      {"near 2^31", kNearTop, std::nullopt},
      {"the workspace shown", 0, std::nullopt},
      {"another workspace", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(id, "_NET_WM_DESKTOP", {c.workspace});
    EXPECT_EQ(other_workspace(id), c.other);
  }
}

}  // namespace
}  // namespace qv::desktop::x11
