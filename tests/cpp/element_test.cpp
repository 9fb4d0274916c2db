// The desktop tree over the GTK3 sample app and plain X windows. Run under
// scripts/desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/errors.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/elements/keyboard_focus.hpp"
#include "desktop/elements/patterns.hpp"
#include "desktop/x11/windows.hpp"
#include "sample_app.hpp"
#include "x11_test_window.hpp"

namespace qv::desktop::elements {
namespace {

using qv::testing::eventually;
using qv::testing::SampleApp;
using qv::testing::SampleOptions;
using qv::testing::unique_title;
using Id = std::vector<std::string>;

Id rid(const Element& e) { return runtime_id(e); }
// A missing element gets an id of its own, so failed navigation shows up as a plain mismatch
// instead of a read of an empty optional. Two missing elements compare equal.
Id rid(const std::optional<Element>& e) { return e ? runtime_id(*e) : Id{"<none>"}; }

// Compares by runtime id, because two handles of one element are separate objects. The wanted id
// is read once, before the loop.
bool lists(const std::vector<Element>& all, const Element& e) {
  const Id want = rid(e);
  return std::any_of(all.begin(), all.end(), [&](const Element& x) { return rid(x) == want; });
}

// Edges may touch. With an outer rectangle at 0 that is 100 wide, an inner one at 90 with width 10
// ends at 100 and is inside; with width 11 it is not.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top &&
         inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

// Looks only at the window manager's clients, so a withdrawn window gives nothing. The first match
// is returned, which is enough because the tests use unique titles.
std::optional<x11::ClientWindow> client_titled(const std::string& title) {
  for (auto& w : x11::client_windows()) {
    if (w.title == title) return w;
  }
  return std::nullopt;
}

// One sample window for the tests that only read.
class ElementTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = std::make_unique<SampleApp>(SampleOptions{unique_title("tree")});
  }
  static void TearDownTestSuite() { app_.reset(); }
  // Valid only between SetUpTestSuite and TearDownTestSuite, which create and destroy the app.
  static SampleApp& app() { return *app_; }

 private:
  static inline std::unique_ptr<SampleApp> app_;
};

TEST_F(ElementTree, TheWindowIsAChildOfTheDesktop) {
  const Element win = app().window();
  EXPECT_TRUE(lists(children(Element::root()), win));
  // AT-SPI has an application node between its desktop and a frame. This tree leaves it out: the
  // parent of the window is the desktop itself.
  EXPECT_EQ(rid(parent(win)), Id{"desktop"});
  EXPECT_TRUE(is_top_level(win));
  EXPECT_EQ(control_type(win), "WindowControl");
  EXPECT_EQ(name(win), app().title());
  EXPECT_EQ(process_id(win), app().pid());
  EXPECT_FALSE(is_top_level(app().widget("ok_button")));
}

TEST_F(ElementTree, NavigationAgreesWithChildren) {
  // The container of the OK button, taken as a small parent whose children can all be checked in
  // both directions.
  const Element row = *parent(app().widget("ok_button"));
  const std::vector<Element> kids = children(row);
  // An ASSERT, since the lines below index both children.
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(rid(first_child(row)), rid(kids[0]));
  EXPECT_EQ(rid(last_child(row)), rid(kids[1]));
  EXPECT_EQ(rid(next_sibling(kids[0])), rid(kids[1]));
  EXPECT_EQ(rid(previous_sibling(kids[1])), rid(kids[0]));
  // The ends of the row have no neighbour, and navigation returns nothing there instead of
  // wrapping around.
  EXPECT_FALSE(previous_sibling(kids[0]));
  EXPECT_FALSE(next_sibling(kids[1]));
  for (const Element& k : kids) EXPECT_EQ(rid(parent(k)), rid(row));
  EXPECT_FALSE(first_child(kids[0])) << "a push button has no children";

  // Top-level windows are siblings in the order of the desktop's children.
  const Element win = app().window();
  const std::vector<Element> tops = children(Element::root());
  const auto at = std::find_if(tops.begin(), tops.end(),
                               [&](const Element& t) { return rid(t) == rid(win); });
  ASSERT_NE(at, tops.end());
  // The first window has none before it in the list, and at - 1 would step outside the vector.
  if (at != tops.begin()) {
    EXPECT_EQ(rid(previous_sibling(win)), rid(*(at - 1)));
  }
  if (at + 1 != tops.end()) {
    EXPECT_EQ(rid(next_sibling(win)), rid(*(at + 1)));
  } else {
    EXPECT_FALSE(next_sibling(win));
  }
}

TEST_F(ElementTree, TheTopLevelOfADeepWidgetIsItsWindow) {
  const Element win = app().window();
  // The list row is called Beta as well, after its label, so the name alone could find the row.
  // The type picks the label, which lies one level deeper.
  Criteria beta;
  beta.name = "Beta";
  beta.control_type = "TextControl";  // the label inside the list row
  const auto label = find_once(win, beta, kUnlimitedDepth, 1);
  ASSERT_TRUE(label);
  // Covers a label inside a row, a button, and the window, which is its own top level. The desktop
  // stands above all windows and has none.
  for (const Element& e : {*label, app().widget("ok_button"), win}) {
    EXPECT_EQ(rid(top_level(e)), rid(win));
  }
  EXPECT_FALSE(top_level(Element::root()));
}

TEST_F(ElementTree, TwoHandlesOfOneElementShareTheRuntimeId) {
  const Id a = rid(app().widget("ok_button"));
  const Id b = rid(app().widget("ok_button"));
  EXPECT_EQ(a, b);
  // The shape of the id tells the kinds apart: three parts starting with "atspi" for an accessible
  // element, "x11" and the window id for a bare window, and the single part "desktop" for the
  // root.
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], "atspi");
  EXPECT_NE(a, rid(app().widget("rename_button")));
}

TEST_F(ElementTree, WidgetsShowTheirProperties) {
  struct Case {
    const char* id;
    const char* type;
    const char* name;
    const char* class_name;
  };
  // The name of an entry stays empty even where it holds text, as readonly_entry does; its text is
  // the value. The combo box is named by its current choice. The password entry shares its type
  // with the other entries and differs only in class name.
  const Case cases[] = {
      {"ok_button", "ButtonControl", "OK", "push button"},
      {"remember", "CheckBoxControl", "Remember me", "check box"},
      {"size_large", "RadioButtonControl", "Large", "radio button"},
      {"name_entry", "EditControl", "", "text"},
      {"password_entry", "EditControl", "", "password text"},
      {"colour_combo", "ComboBoxControl", "Red", "combo box"},
      {"items_list", "ListControl", "", "list box"},
      {"readonly_entry", "EditControl", "", "text"},
  };
  // The value() call throws if the window is not listed, which ends the test before any widget is
  // compared with a wrong rectangle.
  const Rect client = client_titled(app().title()).value().rect;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Element e = app().widget(c.id);
    EXPECT_EQ(automation_id(e), c.id);
    EXPECT_EQ(control_type(e), c.type);
    EXPECT_EQ(name(e), c.name);
    EXPECT_EQ(class_name(e), c.class_name);
    EXPECT_EQ(process_id(e), app().pid());
    // Widgets have no X window of their own to report, and 0 says so.
    EXPECT_EQ(native_window_handle(e), 0u);
    const Rect r = bounding_rectangle(e);
    // A rectangle of size zero could pass the inside check below, so the size is checked first.
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    EXPECT_TRUE(inside(r, client)) << r.left << "," << r.top << " " << r.width << "x"
                                   << r.height;
  }
}

TEST_F(ElementTree, ListRowsAreNamedByTheirLabels) {
  const Element list = app().widget("items_list");
  std::vector<std::string> names;
  // The rows come in display order, and each takes its name from the label inside it.
  for (const Element& row : children(list)) {
    EXPECT_EQ(control_type(row), "ListItemControl");
    names.push_back(name(row));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(ElementTree, MenusInTheMenuBarAreMenuItems) {
  Criteria file;
  // No type is given here, so the type check below tests something the search has not already
  // guaranteed.
  file.name = "File";
  const auto menu = find_once(app().window(), file, kUnlimitedDepth, 1);
  ASSERT_TRUE(menu);
  EXPECT_EQ(control_type(*menu), "MenuItemControl");
  EXPECT_EQ(control_type(*parent(*menu)), "MenuBarControl");
  // The combo box's menu of colours is its list, and the colours its items.
  const auto popup = first_child(app().widget("colour_combo"));
  ASSERT_TRUE(popup);
  EXPECT_EQ(control_type(*popup), "ListControl");
  const auto colour = first_child(*popup);
  ASSERT_TRUE(colour);
  EXPECT_EQ(control_type(*colour), "ListItemControl");
}

TEST_F(ElementTree, TheFrameMapsToTheXWindowWithItsTitle) {
  const Element win = app().window();
  const auto client = client_titled(app().title());
  ASSERT_TRUE(client);
  // Both sides must hold the same X id: one reached from the accessible frame, the other from the
  // window manager's list, matched by title.
  EXPECT_EQ(native_window_handle(win), client->id);
  EXPECT_EQ(class_name(win), client->wm_class);
  // The way back from the id must lead to the accessible frame, not to a bare window element for
  // the same window.
  const auto back = element_from_window(client->id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind(), Element::Kind::Accessible);
  EXPECT_EQ(rid(*back), rid(win));
  // The frame stands for the window: no bare window of that id is listed too.
  for (const Element& top : children(Element::root())) {
    if (top.kind() == Element::Kind::Window) {
      EXPECT_NE(top.window(), client->id);
    }
  }
}

// This test hides its window, so it has its own app and leaves the shared one alone.
TEST(ElementWindow, AHiddenFrameKeepsItsWindow) {
  SampleApp app({unique_title("hidden")});
  const Element win = app.window();
  const WindowId id = native_window_handle(win);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(x11::unmap_window(id, 5));
  // The window manager drops it from its client list when it gets round to it.
  EXPECT_TRUE(eventually([&] { return !client_titled(app.title()).has_value(); }))
      << "a withdrawn window is no client";
  // The window is missing from the client list at this point, yet the frame must still give its
  // id. Without that, a hidden window could not be shown again through its element.
  EXPECT_EQ(native_window_handle(win), id);
  ASSERT_TRUE(x11::map_window(id, 5));
  EXPECT_TRUE(eventually([&] { return client_titled(app.title()).has_value(); }));
  EXPECT_EQ(native_window_handle(win), id);
}

TEST(ElementRoot, IsTheDesktop) {
  const Element root = Element::root();
  EXPECT_EQ(name(root), "Desktop");
  EXPECT_EQ(control_type(root), "PaneControl");
  // This fixes the size of the test screen: the test fails on a desktop that is not 1920 x 1080.
  EXPECT_EQ(bounding_rectangle(root), (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(native_window_handle(root), x11::root_window());
  // The desktop belongs to no process, and 0 stands for that.
  EXPECT_EQ(process_id(root), 0);
  EXPECT_EQ(rid(root), Id{"desktop"});
  EXPECT_TRUE(is_alive(root));
  EXPECT_FALSE(parent(root));
  EXPECT_FALSE(is_top_level(root));
}

TEST(ElementWindow, AWindowWithoutAccessibilityIsABareWindowElement) {
  auto dpy = qv::testing::open_test_display();
  qv::testing::WindowOptions o;
  o.title = unique_title("bare");
  // Held by pointer so that the window can be destroyed halfway through the test while the element
  // lives on.
  auto w = std::make_unique<qv::testing::TestWindow>(dpy.get(), o);
  const WindowId id = w->id();
  std::optional<Element> e;
  // The lambda stores its result in e, so e holds the element once the wait succeeds. The window
  // manager may need a moment to list the new window.
  ASSERT_TRUE(eventually([&] { return (e = element_from_window(id)).has_value(); }));
  EXPECT_EQ(e->kind(), Element::Kind::Window);
  EXPECT_EQ(name(*e), o.title);
  EXPECT_EQ(class_name(*e), "QvTest");
  // The test process opened this window itself, so its own process id is expected.
  EXPECT_EQ(process_id(*e), ::getpid());
  EXPECT_EQ(control_type(*e), "WindowControl");
  EXPECT_EQ(native_window_handle(*e), id);
  EXPECT_EQ(rid(*e), (Id{"x11", std::to_string(id)}));
  // The window's outer rectangle: the frame around its 320 x 200.
  EXPECT_EQ(bounding_rectangle(*e), x11::client_window(id)->rect);
  EXPECT_GT(bounding_rectangle(*e).width, 320);
  EXPECT_GT(bounding_rectangle(*e).height, 200);
  EXPECT_TRUE(children(*e).empty());
  EXPECT_EQ(rid(parent(*e)), Id{"desktop"});
  EXPECT_EQ(rid(top_level(*e)), rid(*e));
  EXPECT_TRUE(lists(children(Element::root()), *e));

  w.reset();
  // An element may outlive its window. is_alive then answers false, while reading a property
  // throws and a lookup by the old id finds nothing.
  EXPECT_FALSE(is_alive(*e));
  EXPECT_THROW(name(*e), core::ElementGone);
  EXPECT_FALSE(element_from_window(id));
}

// These ids give an empty result, not an exception. The root window is refused too, although it is
// the native handle of the desktop element.
TEST(ElementWindow, NoElementForWhatIsNotAClientWindow) {
  EXPECT_FALSE(element_from_window(0));
  EXPECT_FALSE(element_from_window(x11::root_window()));
  EXPECT_FALSE(element_from_window(0x7ffffff0));
}

TEST(ElementLife, ChangesMadeByTheAppAreSeenAtOnce) {
  SampleApp app({unique_title("fresh")});
  // The elements are fetched once and read again after each change, so a name remembered from the
  // first read would fail here.
  const Element win = app.window();
  const Element label = app.widget("status_label");
  EXPECT_EQ(name(label), "idle");
  do_action(app.widget("ok_button"), "click");
  EXPECT_TRUE(eventually([&] { return name(label) == "clicked 1"; })) << name(label);
  do_action(app.widget("rename_button"), "click");
  EXPECT_TRUE(eventually([&] { return name(win) == app.title() + " renamed"; })) << name(win);
  EXPECT_TRUE(eventually([&] { return name(label) == "renamed"; }));
}

TEST(ElementLife, TheElementsOfAKilledAppAreGone) {
  SampleApp app({unique_title("killed")});
  const Element win = app.window();
  const Element ok = app.widget("ok_button");
  // Shows that the handle worked before the kill; otherwise the checks below could pass for the
  // wrong reason.
  ASSERT_TRUE(is_alive(ok));
  app.kill();
  EXPECT_FALSE(is_alive(ok));
  EXPECT_FALSE(is_alive(win));
  EXPECT_THROW(name(ok), core::ElementGone);
  // The runtime id is not kept from earlier either: asking a dead element for it throws.
  EXPECT_THROW(runtime_id(win), core::ElementGone);
  EXPECT_THROW(children(win), core::ElementGone);
  EXPECT_THROW(parent(ok), core::ElementGone);
  // The elements of the app are gone at once, but the desktop may still list the window for a
  // while, so this part is polled.
  EXPECT_TRUE(eventually([&] {
    const auto tops = children(Element::root());
    return std::none_of(tops.begin(), tops.end(), [&](const Element& t) {
      // A window can close between the listing and the reading of its name. It then counts as not
      // matching; an exception let through would end the poll and fail the test.
      try {
        return name(t) == app.title();
      } catch (const core::ElementGone&) {
        return false;
      }
    });
  }));
}

TEST(ElementFocus, TheFocusedElementLiesInTheActiveWindow) {
  SampleApp app({unique_title("focus")});
  const Element win = app.window();
  // Until the window is in the foreground, the focused element could belong to another
  // application.
  ASSERT_TRUE(eventually([&] { return foreground_window() == native_window_handle(win); }));
  std::optional<Element> focused;
  ASSERT_TRUE(eventually([&] {
    // Keeps the element of the last look for the check after the wait. There may be no focused
    // element at first, so the optional is tested before its id is read.
    focused = focused_element();
    return focused && automation_id(*focused) == "ok_button";
  }));
  EXPECT_EQ(rid(top_level(*focused)), rid(win));
}

}  // namespace
}  // namespace qv::desktop::elements
