#include "desktop/lookup/picker_selector.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "sample_app.hpp"

namespace qv::desktop::lookup {
namespace {

struct Expected {
  std::optional<std::string> control_type, name, class_name, automation_id;
  int index = 1;
};

struct GoodSelector {
  std::string text;
  std::vector<Expected> steps;
};

TEST(PickerSelectorParse, ReadsEveryKeyOfEveryItem) {
  const std::vector<GoodSelector> cases = {
      {R"([{"ControlType": "WindowControl", "Name": "qvworker sample"}])",
       {{"WindowControl", "qvworker sample", {}, {}, 1}}},
      {R"([{"ControlType":"ButtonControl","Name":"OK","ClassName":"push button",
            "AutomationId":"ok_button","Index":3}])",
       {{"ButtonControl", "OK", "push button", "ok_button", 3}}},
      {R"( [ {"Index": 2} , {"ControlType": "Control"} ,
             {"AutomationId": "x", "Index": 1} ] )",
       {{{}, {}, {}, {}, 2}, {"Control", {}, {}, {}, 1}, {{}, {}, {}, "x", 1}}},
      // Exact texts: empty, non-ASCII, JSON escapes decoded.
      {R"([{"Name": ""}, {"Name": "\u00e9t\u00e9 \"quoted\""}, {"ClassName": "ünï"}])",
       {{{}, "", {}, {}, 1},
        {{}, "\xc3\xa9t\xc3\xa9 \"quoted\"", {}, {}, 1},
        {{}, {}, "ünï", {}, 1}}},
      {R"([{"Index": 2147483647}])", {{{}, {}, {}, {}, 2147483647}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<SelectorStep> got;
    ASSERT_NO_THROW(got = parse_picker_selector(c.text));
    ASSERT_EQ(got.size(), c.steps.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("item " + std::to_string(i + 1));
      EXPECT_EQ(got[i].criteria.control_type, c.steps[i].control_type);
      EXPECT_EQ(got[i].criteria.name, c.steps[i].name);
      EXPECT_EQ(got[i].criteria.class_name, c.steps[i].class_name);
      EXPECT_EQ(got[i].criteria.automation_id, c.steps[i].automation_id);
      EXPECT_EQ(got[i].criteria.sub_name, std::nullopt);
      EXPECT_EQ(got[i].index, c.steps[i].index);
    }
  }
}

struct BadSelector {
  std::string text;
  std::string reason;  // a part of the error text
};

TEST(PickerSelectorParse, RefusesBadSelectorsNamingTheItem) {
  const std::vector<BadSelector> cases = {
      {"", "not JSON"},
      {"WindowControl", "not JSON"},
      {R"([{"Name": "a"},])", "not JSON"},
      {R"([{"Name": "a"}] x)", "not JSON"},
      {R"([{"Index": 1e400}])", "not JSON: number overflow"},
      {R"([{"Name": "a"}, -1e400])", "not JSON: number overflow"},
      {R"({"Name": "a"})", "not a JSON array"},
      {R"("[]")", "not a JSON array"},
      {"null", "not a JSON array"},
      {"[]", "empty array"},
      {"[1]", "item 1: is not an object"},
      {R"([{"Name": "a"}, ["Name", "b"]])", "item 2: is not an object"},
      {R"([{"Name": "a"}, null])", "item 2: is not an object"},
      {"[{}]", "item 1: has no key"},
      {R"([{"Name": "a"}, {"Name": "b"}, {}])", "item 3: has no key"},
      {R"([{"Name": "a", "Depth": 1}])", "item 1: unknown key \"Depth\""},
      {R"([{"name": "a"}])", "item 1: unknown key \"name\""},
      {R"([{"Name": "a"}, {"SubName": "b"}])", "item 2: unknown key \"SubName\""},
      {R"([{"Name": 1}])", "item 1: \"Name\" must be a string"},
      {R"([{"ClassName": true}])", "item 1: \"ClassName\" must be a string"},
      {R"([{"AutomationId": ["x"]}])", "item 1: \"AutomationId\" must be a string"},
      {R"([{"ControlType": null}])", "item 1: \"ControlType\" must be a string"},
      {R"([{"ControlType": "NoSuchControl"}])", "item 1: unknown control type \"NoSuchControl\""},
      {R"([{"Name": "a"}, {"ControlType": "button"}])", "item 2: unknown control type \"button\""},
      {R"([{"Index": 0}])", "item 1: \"Index\" must be 1 or more"},
      {R"([{"Index": -3}])", "item 1: \"Index\" must be 1 or more"},
      {R"([{"Index": 1.5}])", "item 1: \"Index\" must be an integer"},
      {R"([{"Index": 2.0}])", "item 1: \"Index\" must be an integer"},
      {R"([{"Index": "2"}])", "item 1: \"Index\" must be an integer"},
      {R"([{"Index": true}])", "item 1: \"Index\" must be an integer"},
      {R"([{"Index": 2147483648}])", "item 1: \"Index\" is too large"},
      {R"([{"Index": 18446744073709551615}])", "item 1: \"Index\" is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_picker_selector(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const core::InvalidArgument& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// --- resolution on the sample app --------------------------------------------
// The app's layout may change; the selectors below either record the path to
// a widget the way the picker does or rely only on which widgets are
// siblings (OK and Rename; Small and Large) and on the menu bar sitting in the
// pane right under the window.

class PickerSelectorResolve : public ::testing::Test {
 protected:
  std::optional<elements::Element> resolve(
      const std::string& selector, const std::optional<elements::Element>& anchor = std::nullopt) {
    return resolve_picker_selector(parse_picker_selector(selector), anchor);
  }
  std::string window_item() const {
    return R"({"ControlType":"WindowControl","Name":")" + app_.title() + R"("})";
  }
  // The selector the picker records for `target`: from its window down, each
  // level by control type and its place among the siblings of that type.
  std::string recorded_path(const elements::Element& target) const {
    std::vector<std::string> levels;
    for (elements::Element e = target; !elements::is_top_level(e);) {
      const elements::Element up = elements::parent(e).value();
      const std::string type = elements::control_type(e);
      int index = 0;
      for (const elements::Element& sibling : elements::children(up)) {
        if (elements::control_type(sibling) == type) ++index;
        if (elements::runtime_id(sibling) == elements::runtime_id(e)) break;
      }
      levels.insert(levels.begin(),
                    R"({"ControlType":")" + type + R"(","Index":)" + std::to_string(index) + "}");
      e = up;
    }
    std::string out = "[" + window_item();
    for (const auto& level : levels) out += "," + level;
    return out + "]";
  }

  qv::testing::SampleApp app_{{.title = qv::testing::unique_title("picker")}};
};

TEST_F(PickerSelectorResolve, FindsEachWidgetByItsRecordedPath) {
  for (const std::string id :
       {"ok_button", "rename_button", "remember", "size_small", "size_large", "name_entry",
        "password_entry", "colour_combo", "readonly_entry", "items_list"}) {
    SCOPED_TRACE(id);
    const elements::Element target = app_.widget(id);
    const std::string selector = recorded_path(target);
    SCOPED_TRACE(selector);
    const std::optional<elements::Element> found = resolve(selector);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(elements::runtime_id(*found), elements::runtime_id(target));
  }
  const std::optional<elements::Element> window = resolve("[" + window_item() + "]");
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(elements::runtime_id(*window), elements::runtime_id(app_.window()));
}

TEST_F(PickerSelectorResolve, WalksALiteralPathThroughTheMenuBar) {
  const std::optional<elements::Element> file =
      resolve("[" + window_item() + R"(,{"ControlType":"PaneControl"},
                {"ControlType":"MenuBarControl"},
                {"ControlType":"MenuItemControl","Name":"File"}])");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(elements::name(*file), "File");
  EXPECT_EQ(elements::control_type(*file), "MenuItemControl");
}

struct SiblingCase {
  std::string anchor_id;  // a widget whose parent anchors the selector
  std::string selector;
  std::string found_id;  // "" for none
};

TEST_F(PickerSelectorResolve, IndexCountsOnlyMatchingSiblings) {
  const std::vector<SiblingCase> cases = {
      {"ok_button", R"([{"ControlType":"ButtonControl"}])", "ok_button"},
      {"ok_button", R"([{"ControlType":"ButtonControl","Index":2}])", "rename_button"},
      {"ok_button", R"([{"ControlType":"ButtonControl","Index":3}])", ""},
      {"ok_button", R"([{"ControlType":"Control","Index":2}])", "rename_button"},
      {"ok_button", R"([{"Index":2}])", "rename_button"},
      // Index counts among the siblings that match every key.
      {"ok_button", R"([{"ControlType":"ButtonControl","Name":"Rename"}])", "rename_button"},
      {"ok_button", R"([{"ControlType":"ButtonControl","Name":"Rename","Index":2}])", ""},
      {"ok_button", R"([{"AutomationId":"rename_button"}])", "rename_button"},
      {"size_small", R"([{"ControlType":"RadioButtonControl","Index":2}])", "size_large"},
      {"size_small", R"([{"ControlType":"RadioButtonControl","Name":"Large"}])", "size_large"},
      // Texts are exact and every key must match.
      {"ok_button", R"([{"ControlType":"ButtonControl","Name":"ok"}])", ""},
      {"ok_button", R"([{"ControlType":"ButtonControl","Name":"O"}])", ""},
      {"ok_button", R"([{"ControlType":"CheckBoxControl","Name":"OK"}])", ""},
      {"ok_button", R"([{"Name":"OK","AutomationId":"rename_button"}])", ""},
      // A button has no children.
      {"ok_button", R"([{"Name":"OK"},{"ControlType":"Control"}])", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anchor_id + " " + c.selector);
    const std::optional<elements::Element> anchor = elements::parent(app_.widget(c.anchor_id));
    ASSERT_TRUE(anchor.has_value());
    const std::optional<elements::Element> found = resolve(c.selector, anchor);
    if (c.found_id.empty()) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(elements::automation_id(*found), c.found_id);
    }
  }
}

TEST_F(PickerSelectorResolve, LooksOnlyAtChildrenOfTheAnchorOrTheDesktop) {
  const elements::Element window = app_.window();
  const elements::Element ok = app_.widget("ok_button");
  // Without an anchor the first item is matched among the top-level windows.
  EXPECT_FALSE(resolve(R"([{"ControlType":"WindowControl","Name":"no such window"}])"));
  EXPECT_FALSE(resolve(R"([{"AutomationId":"ok_button"}])"));
  EXPECT_FALSE(resolve("[" + window_item() + R"(,{"AutomationId":"ok_button"}])"));
  // The anchor itself is never a match.
  EXPECT_FALSE(resolve("[" + window_item() + "]", window));
  EXPECT_FALSE(resolve(R"([{"AutomationId":"ok_button"}])", ok));
  // The desktop root as anchor is the same as none.
  const std::optional<elements::Element> again =
      resolve("[" + window_item() + "]", elements::Element::root());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(elements::runtime_id(*again), elements::runtime_id(window));
}

TEST_F(PickerSelectorResolve, MatchesTheClassNameExactly) {
  const elements::Element ok = app_.widget("ok_button");
  const std::optional<elements::Element> buttons = elements::parent(ok);
  ASSERT_TRUE(buttons.has_value());
  const std::string cls = elements::class_name(ok);
  ASSERT_FALSE(cls.empty());
  const std::optional<elements::Element> found =
      resolve(R"([{"ClassName":")" + cls + R"(","Name":"OK"}])", buttons);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(elements::runtime_id(*found), elements::runtime_id(ok));
  EXPECT_FALSE(resolve(R"([{"ClassName":")" + cls + R"(x"}])", buttons));
  EXPECT_FALSE(resolve(R"([{"ClassName":")" + cls.substr(1) + R"("}])", buttons));
}

}  // namespace
}  // namespace qv::desktop::lookup
