// What the input code reads from the desktop and computes without sending
// anything: the double-click time and points inside a rectangle and inside
// what shows of it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/pointer/double_click_time.hpp"
#include "input/pointer/pointer.hpp"
#include "input/landing/scroll_into_view.hpp"
#include "x11_test_window.hpp"

namespace qv::input {
namespace {

// An _XSETTINGS_SETTINGS blob, in either byte order.
class SettingsBlob {
 public:
  explicit SettingsBlob(bool msb) : msb_(msb) {
    bytes_.push_back(msb ? 1 : 0);
    bytes_.append(3, '\0');
    card32(7);  // serial
    card32(0);  // count, set by add()
  }
  SettingsBlob& integer(const std::string& name, std::int32_t v) {
    head(0, name);
    card32(static_cast<std::uint32_t>(v));
    return count_one();
  }
  SettingsBlob& text(const std::string& name, const std::string& v) {
    head(1, name);
    card32(static_cast<std::uint32_t>(v.size()));
    bytes_ += v;
    pad();
    return count_one();
  }
  SettingsBlob& colour(const std::string& name) {
    head(2, name);
    bytes_.append(8, '\x11');
    return count_one();
  }
  std::string bytes() const { return bytes_; }

 private:
  void card(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = msb_ ? 8 * (n - 1 - i) : 8 * i;
      bytes_.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
  }
  void card32(std::uint32_t v) { card(v, 4); }
  void pad() {
    while (bytes_.size() % 4) bytes_.push_back('\0');
  }
  void head(int type, const std::string& name) {
    bytes_.push_back(static_cast<char>(type));
    bytes_.push_back('\0');
    card(static_cast<std::uint32_t>(name.size()), 2);
    bytes_ += name;
    pad();
    card32(3);  // last change serial
  }
  SettingsBlob& count_one() {
    ++count_;
    std::string c;
    for (int i = 0; i < 4; ++i) {
      const int shift = msb_ ? 8 * (3 - i) : 8 * i;
      c.push_back(static_cast<char>((count_ >> shift) & 0xFF));
    }
    bytes_.replace(8, 4, c);
    return *this;
  }
  bool msb_;
  std::uint32_t count_ = 0;
  std::string bytes_;
};

TEST(XSettings, FindsTheIntegerPastOtherKindsInEitherByteOrder) {
  for (bool msb : {false, true}) {
    const std::string blob = SettingsBlob(msb)
                                 .text("Net/ThemeName", "Adwaita")
                                 .colour("Gtk/Colour")
                                 .integer("Net/DoubleClickDistance", 5)
                                 .integer("Net/DoubleClickTime", 250)
                                 .bytes();
    EXPECT_EQ(xsettings_int(blob, "Net/DoubleClickTime"), 250) << "msb " << msb;
    EXPECT_EQ(xsettings_int(blob, "Net/DoubleClickDistance"), 5);
    EXPECT_EQ(xsettings_int(blob, "Net/ThemeName"), std::nullopt) << "a text is no integer";
    EXPECT_EQ(xsettings_int(blob, "Net/Missing"), std::nullopt);
  }
}

TEST(XSettings, MalformedDataReadsAsMissing) {
  const std::string blob =
      SettingsBlob(false).text("Net/ThemeName", "Adwaita").integer("Net/DoubleClickTime", 250).bytes();
  for (size_t cut : {size_t{0}, size_t{5}, size_t{11}, size_t{20}, blob.size() - 1}) {
    EXPECT_EQ(xsettings_int(blob.substr(0, cut), "Net/DoubleClickTime"), std::nullopt) << cut;
  }
  std::string bad_type = SettingsBlob(false).integer("Net/DoubleClickTime", 250).bytes();
  bad_type[12] = 9;
  EXPECT_EQ(xsettings_int(bad_type, "Net/DoubleClickTime"), std::nullopt);
}

TEST(XResources, MultiClickTimeIsReadFromTheDatabaseText) {
  EXPECT_EQ(resource_multi_click_time("*multiClickTime: 321\n"), 321);
  EXPECT_EQ(resource_multi_click_time("Xft.dpi: 96\n*.multiClickTime:\t500\n"), 500);
  EXPECT_EQ(resource_multi_click_time("qvworker.multiClickTime: 222\n"), 222);
  EXPECT_EQ(resource_multi_click_time("Xft.dpi: 96\n"), std::nullopt);
  EXPECT_EQ(resource_multi_click_time("*multiClickTime: soon\n"), std::nullopt);
  EXPECT_EQ(resource_multi_click_time(nullptr), std::nullopt);
}

// The desktop's own sources, set up the way a settings manager and xrdb do,
// and taken away again.
class DoubleClickTime : public ::testing::Test {
 protected:
  void TearDown() override {
    XDeleteProperty(dpy.get(), DefaultRootWindow(dpy.get()), XA_RESOURCE_MANAGER);
    XSync(dpy.get(), False);
  }
  void set_resources(const std::string& text) {
    XChangeProperty(dpy.get(), DefaultRootWindow(dpy.get()), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    XSync(dpy.get(), False);
  }
  qv::testing::DisplayPtr dpy = qv::testing::open_test_display();
};

TEST_F(DoubleClickTime, SettingsManagerThenResourcesThenTheDefault) {
  ASSERT_EQ(double_click_time_ms(), kDefaultDoubleClickMs) << "the test desktop sets neither";
  set_resources("*multiClickTime: 321\n");
  EXPECT_EQ(double_click_time_ms(), 321);
  {
    // A settings manager: the owner of _XSETTINGS_S0 with its settings.
    Display* d = dpy.get();
    const Window owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom settings = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
    const std::string blob = SettingsBlob(false).integer("Net/DoubleClickTime", 555).bytes();
    XChangeProperty(d, owner, settings, settings, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(blob.data()),
                    static_cast<int>(blob.size()));
    XSetSelectionOwner(d, XInternAtom(d, "_XSETTINGS_S0", False), owner, CurrentTime);
    XSync(d, False);
    EXPECT_EQ(double_click_time_ms(), 555);
    XDestroyWindow(d, owner);  // gives up the selection
    XSync(d, False);
  }
  EXPECT_EQ(double_click_time_ms(), 321);
}

TEST(InnerPoint, CountsFromTheNearEdgeOrTheFarEdgeOrByRatio) {
  const desktop::Rect r{100, 200, 200, 60};  // left, top, width, height
  struct Case {
    std::optional<int> x, y;
    double rx, ry;
    std::pair<int, int> want;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt, 0.5, 0.5, {200, 230}},
                        Case{0, 0, 0.5, 0.5, {100, 200}},
                        Case{10, 5, 0.5, 0.5, {110, 205}},
                        Case{-1, -1, 0.5, 0.5, {299, 259}},
                        Case{-10, 20, 0.5, 0.5, {290, 220}},
                        Case{std::nullopt, -5, 0.25, 0.5, {150, 255}},
                        Case{250, std::nullopt, 0.5, 0.0, {350, 200}}}) {
    EXPECT_EQ(inner_point(r, c.x, c.y, c.rx, c.ry), c.want)
        << (c.x ? *c.x : -999) << "," << (c.y ? *c.y : -999);
  }
}

// Where a window's edge or a view cuts the element off, its middle is the
// middle of what shows; an axis given in pixels keeps its pixel.
TEST(AimedPoint, TakesTheAxesGivenAsRatiosAcrossWhatShows) {
  const desktop::Rect r{100, 200, 200, 60};
  struct Case {
    desktop::Rect through;
    std::optional<int> x, y;
    double rx, ry;
    std::pair<int, int> want;
  };
  for (const Case& c : {
           // Its point shows: the whole rectangle's.
           Case{{0, 0, 1000, 1000}, std::nullopt, std::nullopt, 0.5, 0.5, {200, 230}},
           Case{{0, 0, 205, 1000}, std::nullopt, std::nullopt, 0.25, 0.5, {150, 230}},
           // Cut at the bottom (y 220) and at the right (x 190).
           Case{{0, 0, 1000, 220}, std::nullopt, std::nullopt, 0.5, 0.5, {200, 210}},
           Case{{0, 0, 190, 1000}, std::nullopt, std::nullopt, 0.5, 0.5, {145, 230}},
           Case{{150, 210, 100, 20}, std::nullopt, std::nullopt, 0.5, 0.5, {200, 220}},
           // A pixel given on one axis keeps it; the other goes across what shows.
           Case{{0, 0, 1000, 220}, 10, std::nullopt, 0.5, 0.5, {110, 210}},
           Case{{0, 0, 1000, 220}, std::nullopt, 50, 0.5, 0.5, {200, 250}},
           Case{{0, 0, 1000, 220}, 10, 5, 0.5, 0.5, {110, 205}},
           // Nothing of it shows: the whole rectangle's point, which the caller refuses.
           Case{{0, 0, 90, 1000}, std::nullopt, std::nullopt, 0.5, 0.5, {200, 230}},
       }) {
    const InView v{r, {}, c.through, c.through};
    EXPECT_EQ(aimed_point(v, Aim{c.x, c.y, c.rx, c.ry}), c.want)
        << c.through.left << "," << c.through.top << " " << c.through.width << "x"
        << c.through.height;
  }
}

}  // namespace
}  // namespace qv::input
