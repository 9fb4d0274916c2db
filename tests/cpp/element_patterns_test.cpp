// Control patterns over the GTK3 sample app. Run under scripts/desktop.
#include <gtest/gtest.h>

#include <memory>

#include "core/errors.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/elements/patterns.hpp"
#include "desktop/elements/search.hpp"
#include "sample_app.hpp"
#include "x11_test_window.hpp"

namespace qv::desktop::elements {
namespace {

using qv::testing::eventually;
using qv::testing::SampleApp;
using qv::testing::SampleOptions;
using qv::testing::unique_title;
using Names = std::vector<std::string>;

// Names keep the order of the input, so comparing with a Names literal checks count and order as
// well as content. An empty selection gives an empty list.
Names names_of(const std::vector<Element>& all) {
  Names out;
  for (const Element& e : all) out.push_back(name(e));
  return out;
}

// Takes the first match at any depth. A missing name throws with the name in the message, so the
// test ends here instead of reading an empty optional.
Element child_named(const Element& parent_element, const std::string& wanted) {
  Criteria c;
  c.name = wanted;
  auto e = find_once(parent_element, c, kUnlimitedDepth, 1);
  if (!e) throw std::runtime_error("no element named " + wanted);
  return *e;
}

// Each test gets its own app, because these tests toggle, select, write values and even kill it; a
// shared one would carry that state into the next test.
class ElementPatterns : public ::testing::Test {
 protected:
  void SetUp() override { app_ = std::make_unique<SampleApp>(SampleOptions{unique_title("patterns")}); }
  SampleApp& app() { return *app_; }

 private:
  std::unique_ptr<SampleApp> app_;
};

TEST_F(ElementPatterns, EachWidgetOffersItsPatterns) {
  struct Case {
    const char* id;
    PatternSupport expected;
  };
  // toggle, selection_item, selection, value, expand_collapse, invoke, window, transform
  const Case cases[] = {
      {"ok_button", {false, false, false, false, false, true, false, false}},
      {"remember", {true, false, false, false, false, true, false, false}},
      {"size_large", {true, true, false, false, false, true, false, false}},
      {"name_entry", {false, false, false, true, false, true, false, false}},
      {"readonly_entry", {false, false, false, true, false, true, false, false}},
      {"status_label", {false, false, false, true, false, false, false, false}},
      {"colour_combo", {false, false, true, true, true, true, false, false}},
      {"items_list", {false, false, true, false, false, false, false, false}},
  };
  // Turns the struct into a list that EXPECT_EQ can compare and print. A pattern left out here
  // would go unchecked, so a new field of PatternSupport must be added to this list as well as to
  // the table.
  auto flags = [](const PatternSupport& s) {
    return std::vector<bool>{s.toggle, s.selection_item, s.selection, s.value,
                             s.expand_collapse, s.invoke, s.window, s.transform};
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flags(pattern_support(app().widget(c.id))), flags(c.expected)) << c.id;
  }
  // Only these two flags are checked for the window; what else it offers is left open.
  const PatternSupport win = pattern_support(app().window());
  EXPECT_TRUE(win.window && win.transform);
  // The rows carry selection_item, while the list that holds them has only selection in the table
  // above.
  EXPECT_TRUE(pattern_support(child_named(app().widget("items_list"), "Beta")).selection_item);
  EXPECT_EQ(flags(pattern_support(Element::root())), flags(PatternSupport{}));
}

// The state is 0 for off and 1 for on, and the test goes 0, 1, 0 so that both directions are
// covered.
TEST_F(ElementPatterns, ToggleFollowsTheCheckBox) {
  const Element box = app().widget("remember");
  EXPECT_EQ(toggle_state(box), 0);
  toggle(box);
  // The app is a separate process and may apply the toggle after the call has returned, so the
  // state is polled.
  EXPECT_TRUE(eventually([&] { return toggle_state(box) == 1; }));
  toggle(box);
  EXPECT_TRUE(eventually([&] { return toggle_state(box) == 0; }));
  // A radio button has a toggle state besides its selection; the small size is the one chosen at
  // the start.
  EXPECT_EQ(toggle_state(app().widget("size_small")), 1);
  // A push button has no toggle pattern. It must throw, since a 0 would read as an unchecked box.
  EXPECT_THROW(toggle_state(app().widget("ok_button")), core::Unsupported);
}

TEST_F(ElementPatterns, SelectingARadioButtonClearsTheOther) {
  const Element small = app().widget("size_small");
  const Element large = app().widget("size_large");
  EXPECT_TRUE(is_selected(small));
  EXPECT_FALSE(is_selected(large));
  select(large);
  // Only the large button is selected by the test; the app clears the small one. Both are asked in
  // one poll, so a moment when just one has changed does not fail the test.
  EXPECT_TRUE(eventually([&] { return is_selected(large) && !is_selected(small); }));
}

TEST_F(ElementPatterns, SelectingAListRowMakesItTheSelection) {
  const Element list = app().widget("items_list");
  const Element beta = child_named(list, "Beta");
  const Element gamma = child_named(list, "Gamma");
  // A list with no selected row answers with an empty selection, not with an error.
  EXPECT_TRUE(selection(list).empty());
  select(beta);
  EXPECT_TRUE(eventually([&] { return is_selected(beta); }));
  EXPECT_EQ(names_of(selection(list)), Names{"Beta"});
  select(gamma);
  // Waiting for Beta to be cleared as well makes sure the next line does not read the list halfway
  // through the change.
  EXPECT_TRUE(eventually([&] { return is_selected(gamma) && !is_selected(beta); }));
  EXPECT_EQ(names_of(selection(list)), Names{"Gamma"});
}

// Three views of one choice must agree: the selection of the combo box, its value, and is_selected
// of the item.
TEST_F(ElementPatterns, TheComboBoxSelectsAmongItsItems) {
  const Element combo = app().widget("colour_combo");
  EXPECT_EQ(names_of(selection(combo)), Names{"Red"});
  EXPECT_EQ(value(combo), "Red");
  // The value can be read but not written as text; the choice changes by selecting an item, as
  // below.
  EXPECT_TRUE(is_read_only(combo));
  Criteria green;
  green.control_type = "ListItemControl";
  green.name = "Green";
  // The items are found and selected without expanding the combo box first.
  const auto item = find_once(combo, green, kUnlimitedDepth, 1);
  ASSERT_TRUE(item);
  EXPECT_FALSE(is_selected(*item));
  select(*item);
  EXPECT_TRUE(eventually([&] { return value(combo) == "Green"; }));
  EXPECT_EQ(names_of(selection(combo)), Names{"Green"});
  EXPECT_TRUE(is_selected(*item));
}

TEST_F(ElementPatterns, TextValuesAreSetUnlessReadOnly) {
  const Element entry = app().widget("name_entry");
  EXPECT_EQ(value(entry), "");
  EXPECT_FALSE(is_read_only(entry));
  // The text has 11 characters but 12 bytes in UTF-8, so a length counted in the wrong unit would
  // cut it or add to it. The next line reads it back without polling: the new value must be there
  // when set_value returns.
  set_value(entry, "hello wörld");
  EXPECT_EQ(value(entry), "hello wörld");

  struct ReadOnly {
    const char* id;
    const char* text;
  };
  // An entry that cannot be edited and a plain label both offer the value pattern for reading, and
  // must refuse writing in the same way.
  for (const ReadOnly& r : {ReadOnly{"readonly_entry", "fixed"}, ReadOnly{"status_label", "idle"}}) {
    SCOPED_TRACE(r.id);
    const Element e = app().widget(r.id);
    EXPECT_TRUE(is_read_only(e));
    EXPECT_EQ(value(e), r.text);
    // Written out instead of EXPECT_THROW because the message is checked too: it has to say that
    // the element is read-only.
    try {
      set_value(e, "changed");
      ADD_FAILURE() << "a read-only element took a value";
    } catch (const core::Unsupported& err) {
      EXPECT_NE(std::string(err.what()).find("read-only"), std::string::npos) << err.what();
    }
    // A refused write must leave the old text in place.
    EXPECT_EQ(value(e), r.text);
  }
  // These two have no value pattern at all, so reading and writing are both Unsupported.
  EXPECT_THROW(value(app().widget("ok_button")), core::Unsupported);
  EXPECT_THROW(set_value(app().widget("items_list"), "x"), core::Unsupported);
}

// The state is 0 when collapsed and 1 when expanded. A widget without the pattern throws instead
// of answering 0.
TEST_F(ElementPatterns, TheComboBoxExpandsAndCollapses) {
  const Element combo = app().widget("colour_combo");
  EXPECT_EQ(expand_collapse_state(combo), 0);
  expand(combo);
  EXPECT_TRUE(eventually([&] { return expand_collapse_state(combo) == 1; }));
  collapse(combo);
  EXPECT_TRUE(eventually([&] { return expand_collapse_state(combo) == 0; }));
  EXPECT_THROW(expand(app().widget("ok_button")), core::Unsupported);
}

// A menu uses the same calls and the same 0 and 1 as the combo box, though it is a menu item found
// by type and name.
TEST_F(ElementPatterns, AMenuOfTheMenuBarExpandsAndCollapses) {
  Criteria file;
  file.control_type = "MenuItemControl";
  file.name = "File";
  const auto menu = find_once(app().window(), file, kUnlimitedDepth, 1);
  ASSERT_TRUE(menu);
  EXPECT_TRUE(pattern_support(*menu).expand_collapse);
  EXPECT_EQ(expand_collapse_state(*menu), 0);
  expand(*menu);
  EXPECT_TRUE(eventually([&] { return expand_collapse_state(*menu) == 1; }));
  collapse(*menu);
  EXPECT_TRUE(eventually([&] { return expand_collapse_state(*menu) == 0; }));
}

// The label counts the clicks, so "clicked 1" and then "clicked 2" show that invoke and do_action
// each ran the action once. The first count is awaited before the second action is sent, to keep
// the two apart.
TEST_F(ElementPatterns, InvokeRunsTheFirstActionAndActionsGoByName) {
  const Element ok = app().widget("ok_button");
  const Element label = app().widget("status_label");
  EXPECT_EQ(action_names(ok), Names{"click"});
  invoke(ok);
  EXPECT_TRUE(eventually([&] { return name(label) == "clicked 1"; }));
  do_action(ok, "click");
  EXPECT_TRUE(eventually([&] { return name(label) == "clicked 2"; }));
  try {
    do_action(ok, "explode");
    ADD_FAILURE() << "an unknown action ran";
  } catch (const core::Unsupported& err) {
    EXPECT_NE(std::string(err.what()).find("click"), std::string::npos)
        << "the text should name the actions there are: " << err.what();
  }
  EXPECT_THROW(invoke(app().widget("items_list")), core::Unsupported);
  // The desktop has no actions: asking for their names gives an empty list, while using a pattern
  // on it throws.
  EXPECT_TRUE(action_names(Element::root()).empty());
  EXPECT_THROW(toggle(Element::root()), core::Unsupported);
}

// The elements are taken while the app runs. Afterwards each call must throw ElementGone, not
// Unsupported, so that a caller can tell a vanished element from one that lacks the pattern.
TEST_F(ElementPatterns, PatternsOfAKilledAppRaiseGone) {
  const Element box = app().widget("remember");
  const Element entry = app().widget("name_entry");
  app().kill();
  EXPECT_THROW(toggle_state(box), core::ElementGone);
  EXPECT_THROW(value(entry), core::ElementGone);
  EXPECT_THROW(pattern_support(box), core::ElementGone);
}

TEST(ElementValues, NumbersReadAndWriteLikeNumbers) {
  SampleApp app({unique_title("values"), 100, 100, true, "value_app.py"});
  const Element scale = app.widget("level_scale");
  EXPECT_EQ(control_type(scale), "SliderControl");
  // Numbers come back as text in their shortest form: "2.5", and "4" further down, not "4.0".
  EXPECT_EQ(value(scale), "2.5");
  EXPECT_FALSE(is_read_only(scale));
  set_value(scale, "4");
  EXPECT_TRUE(eventually([&] { return value(scale) == "4"; })) << value(scale);
  // InvalidArgument, not Unsupported: the slider does take values, but this text is no number.
  EXPECT_THROW(set_value(scale, "four"), core::InvalidArgument);

  // A spin button reads as what it shows, and takes a number, not a text,
  // though its text can be edited: the text follows the number.
  const Element spin = app.widget("count_spin");
  EXPECT_EQ(value(spin), "3");
  set_value(spin, "7");
  EXPECT_EQ(value(spin), "7");
  EXPECT_THROW(set_value(spin, "seven"), core::InvalidArgument);
  // The refused text must not have replaced the 7 set before.
  EXPECT_EQ(value(spin), "7");
}

}  // namespace
}  // namespace qv::desktop::elements
