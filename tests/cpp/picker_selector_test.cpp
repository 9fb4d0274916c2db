#include "desktop/picker_selector.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace qv::desktop {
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

}  // namespace
}  // namespace qv::desktop
