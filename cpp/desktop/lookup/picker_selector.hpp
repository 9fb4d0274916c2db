#pragma once
// Picker selectors: the text the element picker records for a desktop
// element. A JSON list of element descriptions from the top-level window
// down; each description is an object with any of
//   "ControlType"  control type name ("WindowControl", "ButtonControl", ...)
//   "Name", "ClassName", "AutomationId"   exact texts
//   "Index"        which of the matching siblings, counted from 1 (default 1)
// The first description is matched among the children of the anchor (the
// top-level windows when there is none), each later one among the children of
// the element the one before it matched. docs/picker-selectors.md has the
// grammar.
#include <optional>
#include <string>
#include <vector>

#include "desktop/elements/element.hpp"
#include "desktop/elements/search.hpp"

namespace qv::desktop::lookup {

struct SelectorStep {
  elements::Criteria criteria;
  int index = 1;
};

// Raises core::InvalidArgument with a text that says what is wrong.
std::vector<SelectorStep> parse_picker_selector(const std::string& text);

// One resolution, no waiting: the element, or none when a step finds nothing.
// Its reads share the wait in force (atspi_session.hpp).
std::optional<elements::Element> resolve_picker_selector(
    const std::vector<SelectorStep>& steps, const std::optional<elements::Element>& anchor);

}  // namespace qv::desktop::lookup
