#include "desktop/elements/search_criteria.hpp"

#include <atspi/atspi.h>

#include <unordered_map>

#include "desktop/elements/control_types.hpp"

namespace qv::desktop::elements {

namespace {

std::vector<int> roles_that_show_as(const std::string& type) {
  std::vector<int> roles;
  for (int r = 0; r < ATSPI_ROLE_LAST_DEFINED; ++r) {
    if (control_type_of_role(r, ATSPI_ROLE_INVALID) == type ||
        control_type_of_role(r, ATSPI_ROLE_MENU_BAR) == type ||
        control_type_of_role(r, ATSPI_ROLE_COMBO_BOX) == type ||
        control_type_of_role(r, ATSPI_ROLE_MENU, ATSPI_ROLE_COMBO_BOX) == type) {
      if (r >= 128) return {};
      roles.push_back(r);
    }
  }
  return roles;
}

}  // namespace

const std::vector<int>& roles_of_type(const Criteria& c) {
  // Read once for every type: each step of a picker selector asks.
  static const std::unordered_map<std::string, std::vector<int>> by_type = [] {
    std::unordered_map<std::string, std::vector<int>> all;
    for (const std::string& type : control_type_names()) all.emplace(type, roles_that_show_as(type));
    return all;
  }();
  static const std::vector<int> any;
  if (!c.wants_type()) return any;
  const auto found = by_type.find(*c.control_type);
  return found != by_type.end() ? found->second : any;
}

bool roles_decide_type(const std::vector<int>& roles) {
  if (roles.empty()) return false;
  // Roles of no specific type are windows at the top level, but what a
  // search matches by its role alone lies below the element it started
  // from, which is never above a window.
  for (int r : roles) {
    if (type_depends_on_parent(r)) return false;
  }
  return true;
}

bool Criteria::name_matches(const std::string& n) const {
  if (name && n != *name) return false;
  return !sub_name || n.find(*sub_name) != std::string::npos;
}

bool Criteria::matches(const Element& e) const { return matches(e, Place{}); }

bool Criteria::matches(const Element& e, const Place& place) const {
  if (wants_type() && control_type_at(e, place) != *control_type) return false;
  return matches_but_type(*this, e, place);
}

bool matches_but_type(const Criteria& c, const Element& e, const Place& place) {
  // Cheapest and most telling first; the class of a top-level window needs
  // the X side, so it comes last.
  if (c.automation_id && automation_id(e) != *c.automation_id) return false;
  if (c.wants_name()) {
    const std::string n = name_at(e, place);
    if (!c.name_matches(n)) {
      // A top-level window goes by the title its title bar shows as well.
      if (e.kind() != Element::Kind::Accessible) return false;
      const std::string title = top_level_title_at(e, place);
      if (title.empty() || title == n || !c.name_matches(title)) return false;
    }
  }
  if (c.class_name && class_name(e) != *c.class_name) return false;
  return true;
}

}  // namespace qv::desktop::elements
