#pragma once
// What a search looks for, the way the UI Automation layer's controls
// describe what they stand for, and how an element is held against it.
#include <optional>
#include <string>
#include <vector>

#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

// Every set field must match; unset fields match anything.
struct Criteria {
  std::optional<std::string> control_type;   // "ButtonControl"; "Control" matches any
  std::optional<std::string> name;           // exact
  std::optional<std::string> sub_name;       // name contains
  std::optional<std::string> class_name;     // exact
  std::optional<std::string> automation_id;  // exact
  bool matches(const Element& e) const;
  // The same for an element whose place the caller knows (element.hpp).
  bool matches(const Element& e, const Place& place) const;

  bool wants_type() const { return control_type && *control_type != "Control"; }
  bool wants_name() const { return name || sub_name; }
  bool name_matches(const std::string& n) const;
};

// The roles that can show as the wanted type. Empty means any role: for no
// type, or when a role lies beyond what a Collection match rule can carry
// (the rule is a 128-bit set), in which case the type is checked apart.
const std::vector<int>& roles_of_type(const Criteria& c);

// Whether an element of one of `roles` has the wanted type without asking
// it: none of them takes its type from where it sits.
bool roles_decide_type(const std::vector<int>& roles);

// The criteria but the control type, for `e` at `place`: for an element
// whose type its role told already.
bool matches_but_type(const Criteria& c, const Element& e, const Place& place);

}  // namespace qv::desktop::elements
