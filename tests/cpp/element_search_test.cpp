// Searching the desktop tree, over the GTK3 sample app. Run under
// scripts/desktop.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "core/errors.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/elements/patterns.hpp"
#include "desktop/elements/search.hpp"
#include "sample_app.hpp"
#include "x11_test_window.hpp"

namespace qv::desktop::elements {
namespace {

using qv::testing::SampleApp;
using qv::testing::SampleOptions;
using qv::testing::unique_title;
using Id = std::vector<std::string>;

Criteria by_type(const char* type) {
  Criteria c;
  c.control_type = type;
  return c;
}

// One app serves the whole suite, since these tests only search and wait and leave it unchanged.
// Tests that quit or kill an app belong to ElementSearchWait and start their own.
class ElementSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = std::make_unique<SampleApp>(SampleOptions{unique_title("search")});
  }
  // Without the reset the app object would live on until static destruction at the end of the
  // process.
  static void TearDownTestSuite() { app_.reset(); }
  static SampleApp& app() { return *app_; }

 private:
  // Empty before SetUpTestSuite and after TearDownTestSuite, so app() may be called only in
  // between.
  static inline std::unique_ptr<SampleApp> app_;
};

TEST_F(ElementSearch, FindsByEachCriterion) {
  struct Case {
    const char* what;
    Criteria criteria;
    int depth;
    // Counts the matches from 1, in the order of the search.
    int index;
    const char* expected_name;  // nullptr: nothing found
  };
  // Lets a table row build its Criteria in place: the fields set by the lambda must all match, the
  // rest stay at their defaults.
  auto with = [](auto set) {
    Criteria c;
    set(c);
    return c;
  };
  // Depth counts levels below the start: the OK button lies four levels under the window, so depth
  // 3 finds nothing and depth 4 finds it. Index picks among the matches: button 1 is OK, button 2
  // is Rename, and 3 is past the end, which gives an empty result and no error.
  const Case cases[] = {
      {"the first button", by_type("ButtonControl"), kUnlimitedDepth, 1, "OK"},
      {"the second button", by_type("ButtonControl"), kUnlimitedDepth, 2, "Rename"},
      {"no third button", by_type("ButtonControl"), kUnlimitedDepth, 3, nullptr},
      {"by exact name", with([](Criteria& c) { c.name = "Remember me"; }), kUnlimitedDepth, 1,
       "Remember me"},
      {"an exact name matches whole", with([](Criteria& c) { c.name = "Remember"; }),
       kUnlimitedDepth, 1, nullptr},
      {"by part of the name", with([](Criteria& c) { c.sub_name = "ember"; }), kUnlimitedDepth,
       1, "Remember me"},
      {"by automation id", with([](Criteria& c) { c.automation_id = "size_large"; }),
       kUnlimitedDepth, 1, "Large"},
      {"by class name", with([](Criteria& c) { c.class_name = "radio button"; }),
       kUnlimitedDepth, 2, "Large"},
      {"type and name together",
       with([](Criteria& c) {
         c.control_type = "ListItemControl";
         c.name = "Gamma";
       }),
       kUnlimitedDepth, 1, "Gamma"},
      {"type and name that never meet",
       with([](Criteria& c) {
         c.control_type = "ButtonControl";
         c.name = "Gamma";
       }),
       kUnlimitedDepth, 1, nullptr},
      {"a menu under the bar is a menu item", with([](Criteria& c) {
         c.control_type = "MenuItemControl";
         c.name = "File";
       }),
       kUnlimitedDepth, 1, "File"},
      {"any control", by_type("Control"), 1, 1, ""},
      // frame > filler > filler > filler > push button
      {"too shallow for the button", by_type("ButtonControl"), 3, 1, nullptr},
      {"deep enough for the button", by_type("ButtonControl"), 4, 1, "OK"},
  };
  const Element win = app().window();
  for (const auto& c : cases) {
    const auto found = find_once(win, c.criteria, c.depth, c.index);
    if (c.expected_name == nullptr) {
      // The message is built only when the check fails, that is when something was found, so
      // reading *found in it is valid.
      EXPECT_FALSE(found) << c.what << ": found " << name(*found);
    } else if (!found) {
      ADD_FAILURE() << c.what << ": nothing found";
    } else {
      EXPECT_EQ(name(*found), c.expected_name) << c.what;
      // Criteria::matches has to agree with find_once about the element that was returned.
      EXPECT_TRUE(c.criteria.matches(*found)) << c.what;
    }
  }
}

TEST_F(ElementSearch, OneQueryAndTheLevelWalkFindTheSameInTheSameOrder) {
  // Unlimited depth lets the search take a whole subtree in one Collection
  // query; a finite depth walks level by level. Both must count alike.
  const Element win = app().window();
  // This type matches any control, so the match with index i is simply element i of the search
  // order.
  const Criteria any = by_type("Control");
  // No upper bound is needed: the loop ends when both searches run out, and the ASSERT leaves it
  // if only one does.
  for (int i = 1;; ++i) {
    SCOPED_TRACE(i);
    const auto queried = find_once(win, any, kUnlimitedDepth, i);
    // The finite depth selects the level walk. It has to exceed the depth of the sample window, or
    // the walk would miss elements that the query finds.
    const auto walked = find_once(win, any, 100, i);
    ASSERT_EQ(queried.has_value(), walked.has_value());
    if (!queried) {
      // Here i is one past the last match, so this needs at least 20 elements. Without it, two
      // searches that both find nothing would agree at i = 1 and pass.
      EXPECT_GT(i, 20) << "the sample window has more elements than that";
      break;
    }
    EXPECT_EQ(runtime_id(*queried), runtime_id(*walked));
  }
}

TEST_F(ElementSearch, FromTheRootFindsWindowsAndWhatIsInThem) {
  // Depth 1 from the root reaches the top-level windows and nothing inside them.
  Criteria w = by_type("WindowControl");
  w.name = app().title();
  const auto win = find_once(Element::root(), w, 1, 1);
  ASSERT_TRUE(win);
  EXPECT_EQ(runtime_id(*win), runtime_id(app().window()));

  Criteria ok;
  ok.automation_id = "ok_button";
  // The id is the same in every sample app, so the first match is the right one only while no
  // other sample app comes earlier on the desktop.
  const auto deep = find_once(Element::root(), ok, kUnlimitedDepth, 1);
  ASSERT_TRUE(deep);
  EXPECT_EQ(runtime_id(*deep), runtime_id(app().widget("ok_button")));
  // The same search stops at the windows with depth 1, and the button lies deeper.
  EXPECT_FALSE(find_once(Element::root(), ok, 1, 1));
}

TEST_F(ElementSearch, BadArgumentsAreRefused) {
  const Element win = app().window();
  // The type lacks its "Control" ending. It is refused instead of finding nothing, so a misspelt
  // type does not look like a missing element.
  EXPECT_THROW(find_once(win, by_type("Button"), 1, 1), core::InvalidArgument);
  // The smallest depth and the smallest index are both 1; zero is an error for either.
  EXPECT_THROW(find_once(win, {}, 0, 1), core::InvalidArgument);
  EXPECT_THROW(find_once(win, {}, 1, 0), core::InvalidArgument);
}

TEST_F(ElementSearch, AnInterruptEndsTheWait) {
  Criteria never;
  never.name = "no such element anywhere";
  int checks = 0;
  // Lets two checks pass and throws at the third. The counter is not reset, so in the second wait
  // below the very first check throws. Either way the test ends long before the 60 seconds.
  auto stop = [&] {
    if (++checks > 2) throw core::Interrupted();
  };
  EXPECT_THROW(find(app().window(), never, kUnlimitedDepth, 1, 60, 0.05, stop),
               core::Interrupted);
  EXPECT_THROW(disappears(app().window(), by_type("ButtonControl"), kUnlimitedDepth, 1, 60, 0.05,
                          stop),
               core::Interrupted);
}

// Running out of time is a normal answer, not an exception: find returns nothing, and the two
// waits for disappearance return false because the buttons are still there. The last argument is
// an empty check, so nothing can interrupt these waits.
TEST_F(ElementSearch, WaitsGiveUpWhenTheTimeIsOver) {
  Criteria never;
  never.name = "no such element anywhere";
  EXPECT_FALSE(find(app().window(), never, kUnlimitedDepth, 1, 0.3, 0.05, {}));
  EXPECT_FALSE(
      disappears(app().window(), by_type("ButtonControl"), kUnlimitedDepth, 1, 0.3, 0.05, {}));
  EXPECT_FALSE(element_disappears(app().widget("ok_button"), 0.3, 0.05, {}));
}

TEST(ElementSearchWait, FindsAWindowThatComesLater) {
  // The constructor does not wait for the window, so the search starts while the app may still be
  // loading and has to keep looking.
  SampleApp app({unique_title("later"), 100, 100, /*wait_ready=*/false});
  Criteria w = by_type("WindowControl");
  w.name = app.title();
  const auto win = find(Element::root(), w, 1, 1, 30, 0.1, {});
  ASSERT_TRUE(win);
  EXPECT_EQ(process_id(*win), app.pid());
}

TEST(ElementSearchWait, AWindowDisappearsWhenItsAppQuits) {
  SampleApp app({unique_title("quits")});
  Criteria w = by_type("WindowControl");
  w.name = app.title();
  // The window must be seen first. If it were missing from the start, the wait below would succeed
  // without having watched anything.
  ASSERT_TRUE(find_once(Element::root(), w, 1, 1));
  // Ended once found: a quit timed from its start can come before a loaded
  // desktop's first look.
  ::kill(app.pid(), SIGTERM);
  EXPECT_TRUE(disappears(Element::root(), w, 1, 1, 30, 0.1, {}));
  // The window can vanish before its process has ended, so the exit is awaited separately.
  app.wait_exit();
}

// Unlike disappears, which repeats a search, element_disappears watches one known element. It must
// answer true when the whole app goes, not throw.
TEST(ElementSearchWait, AnElementDisappearsWhenItsAppQuitsFromTheMenu) {
  SampleApp app({unique_title("menu quit")});
  const Element ok = app.widget("ok_button");
  Criteria quit = by_type("MenuItemControl");
  quit.name = "Quit";
  // The item is found and invoked while its menu is still closed.
  const auto item = find_once(app.window(), quit, kUnlimitedDepth, 1);
  ASSERT_TRUE(item);
  invoke(*item);
  EXPECT_TRUE(element_disappears(ok, 30, 0.1, {}));
  app.wait_exit();
}

// Nothing can appear below an element that is gone, so find has to throw at once instead of using
// up its time.
TEST(ElementSearchWait, SearchingBelowAVanishedElementSaysSoAtOnce) {
  SampleApp app({unique_title("vanishes")});
  const Element window = app.window();
  app.kill();
  // A wait of ten minutes would show as a hung test.
  EXPECT_THROW(find(window, by_type("ButtonControl"), kUnlimitedDepth, 1, 600, 0.1, {}),
               core::ElementGone);
}

TEST(ElementSearchWait, FindsABareXWindowByTitle) {
  // Declared before the window, so that the connection is closed only after the window has been
  // destroyed.
  auto dpy = qv::testing::open_test_display();
  qv::testing::WindowOptions o;
  o.title = unique_title("bare search");
  qv::testing::TestWindow w(dpy.get(), o);
  Criteria c = by_type("WindowControl");
  c.name = o.title;
  c.class_name = "QvTest";
  // Polls, because a new window may take a moment to show up among the children of the desktop.
  const auto found = find(Element::root(), c, 1, 1, 10, 0.05, {});
  ASSERT_TRUE(found);
  // A window with no accessible frame is listed as a plain window element that carries its X id.
  EXPECT_EQ(found->kind(), Element::Kind::Window);
  EXPECT_EQ(found->window(), w.id());
}

}  // namespace
}  // namespace qv::desktop::elements
