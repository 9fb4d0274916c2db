// A search below a window reads its program's own account of its tree where
// the program keeps one, and asks each level's questions together where it
// does not: what it finds, and in which order, must be what a walk that asks
// one element at a time meets. Over programs of each kind: GTK 3 windows
// whose bridge keeps the tree but for menus and for views that manage their
// descendants, and a Qt 5 window, whose bridge keeps none. Run under
// scripts/desktop.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/elements/search.hpp"
#include "sample_app.hpp"

namespace qv::desktop::elements {
namespace {

using qv::testing::SampleApp;
using qv::testing::SampleOptions;
using qv::testing::unique_title;

struct Met {
  Element element;
  std::string type;
  std::string name;
};

// What a walk one element at a time meets below `from`, in tree order, down
// to `depth` levels.
void walk(const Element& from, int level, int depth, std::vector<Met>& out) {
  if (level > depth) return;
  for (const Element& c : children(from)) {
    try {
      out.push_back({c, control_type(c), name(c)});
    } catch (const core::ElementGone&) {
      continue;
    }
    walk(c, level + 1, depth, out);
  }
}

std::string words(const std::optional<Element>& e) {
  if (!e) return "nothing";
  return control_type(*e) + " \"" + name(*e) + "\"";
}

// Every element the walk meets is the one a search finds at its count among
// those that match as it does: by type and name, by name alone, by type
// alone; and a search for any element finds them all in the walk's order.
void expect_found_as_walked(const Element& from, int depth) {
  std::vector<Met> met;
  walk(from, 1, depth, met);
  std::map<std::pair<std::string, std::string>, int> by_both;
  std::map<std::string, int> by_name;
  std::map<std::string, int> by_type;
  for (const Met& m : met) {
    SCOPED_TRACE(m.type + " \"" + m.name + "\" at depth limit " + std::to_string(depth));
    const auto expect_found = [&](const Criteria& c, int index) {
      const auto found = find_once(from, c, depth, index);
      ASSERT_TRUE(found) << "nothing found as match " << index;
      EXPECT_EQ(runtime_id(*found), runtime_id(m.element)) << "found " << words(found);
    };
    Criteria both;
    both.control_type = m.type;
    both.name = m.name;
    expect_found(both, ++by_both[{m.type, m.name}]);
    Criteria named;
    named.name = m.name;
    expect_found(named, ++by_name[m.name]);
    Criteria typed;
    typed.control_type = m.type;
    expect_found(typed, ++by_type[m.type]);
  }
  Criteria any;
  any.control_type = "Control";
  for (size_t i = 0; i <= met.size(); ++i) {
    const auto found = find_once(from, any, depth, static_cast<int>(i) + 1);
    if (i == met.size()) {
      EXPECT_FALSE(found) << "past the last element, found " << words(found);
    } else if (!found) {
      ADD_FAILURE() << "nothing found as element " << i + 1 << " of " << met.size();
    } else {
      EXPECT_EQ(runtime_id(*found), runtime_id(met[i].element))
          << "element " << i + 1 << ": found " << words(found) << " where the walk met "
          << met[i].type << " \"" << met[i].name << "\"";
    }
  }
}

class SubtreeSearch : public ::testing::TestWithParam<const char*> {};

TEST_P(SubtreeSearch, FindsWhatAWalkOneByOneMeetsInItsOrder) {
  SampleOptions options{unique_title("subtree")};
  options.script = GetParam();
  SampleApp app(options);
  const Element window = app.window();
  // From the window, at every depth limit: one level is asked by role, two
  // level by level, three and more from the program's tree where it keeps one.
  for (const int depth : {1, 2, 3, 4, kUnlimitedDepth}) expect_found_as_walked(window, depth);
  // From inside the window: menus and views, whose children the tree holds
  // only in part.
  std::vector<Met> all;
  walk(window, 1, kUnlimitedDepth, all);
  for (const Met& m : all) {
    if (children(m.element).empty()) continue;
    SCOPED_TRACE("from " + m.type + " \"" + m.name + "\"");
    expect_found_as_walked(m.element, kUnlimitedDepth);
    expect_found_as_walked(m.element, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, SubtreeSearch,
                         ::testing::Values("search_shapes_app.py", "sample_app.py", "qt_form_app.py"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace qv::desktop::elements
