#include "desktop/lookup/picker_selector.hpp"

#include <climits>
#include <nlohmann/json.hpp>

#include "core/bounded_json.hpp"
#include "core/errors.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/control_types.hpp"

namespace qv::desktop::lookup {

namespace {

using nlohmann::json;

[[noreturn]] void refuse(std::size_t item, const std::string& what) {
  throw core::InvalidArgument("picker selector item " + std::to_string(item) + ": " + what);
}

std::string string_value(std::size_t item, const std::string& key, const json& value) {
  if (!value.is_string()) refuse(item, "\"" + key + "\" must be a string");
  return value.get<std::string>();
}

SelectorStep parse_step(std::size_t item, const json& description) {
  if (!description.is_object()) refuse(item, "is not an object");
  if (description.empty()) refuse(item, "has no key");
  SelectorStep step;
  for (const auto& [key, value] : description.items()) {
    if (key == "ControlType") {
      std::string type = string_value(item, key, value);
      if (!elements::is_control_type_name(type))
        refuse(item, "unknown control type \"" + type + "\"");
      step.criteria.control_type = std::move(type);
    } else if (key == "Name") {
      step.criteria.name = string_value(item, key, value);
    } else if (key == "ClassName") {
      step.criteria.class_name = string_value(item, key, value);
    } else if (key == "AutomationId") {
      step.criteria.automation_id = string_value(item, key, value);
    } else if (key == "Index") {
      if (!value.is_number_integer()) refuse(item, "\"Index\" must be an integer");
      if (value.is_number_unsigned() ? value.get<std::uint64_t>() > INT_MAX
                                     : value.get<std::int64_t>() > INT_MAX)
        refuse(item, "\"Index\" is too large");
      if (value.get<std::int64_t>() < 1) refuse(item, "\"Index\" must be 1 or more");
      step.index = static_cast<int>(value.get<std::int64_t>());
    } else {
      refuse(item, "unknown key \"" + key + "\"");
    }
  }
  return step;
}

// The `index`-th child of `parent` that the step's criteria match: a search
// one level deep, which asks the application once where it can. A parent
// that has gone raises core::ElementGone.
std::optional<elements::Element> match_among_children(const elements::Element& parent,
                                                      const SelectorStep& step) {
  std::optional<elements::Element> hit = elements::find_once(parent, step.criteria, 1, step.index);
  if (!hit && !elements::is_alive(parent)) throw core::ElementGone("the element is gone");
  return hit;
}

}  // namespace

std::vector<SelectorStep> parse_picker_selector(const std::string& text) {
  json document;
  try {
    document = core::parse_bounded_json<json>(text);
  } catch (const core::InvalidArgument& e) {
    // Not only parse errors: a number beyond the double range is the
    // library's out_of_range. Drop its "[json.exception.parse_error.101] " tag.
    std::string reason = e.what();
    if (auto tag_end = reason.find("] ");
        reason.starts_with("[json.") && tag_end != std::string::npos)
      reason.erase(0, tag_end + 2);
    throw core::InvalidArgument("picker selector is not JSON: " + reason);
  }
  if (!document.is_array()) throw core::InvalidArgument("picker selector is not a JSON array");
  if (document.empty()) throw core::InvalidArgument("picker selector is an empty array");
  std::vector<SelectorStep> steps;
  steps.reserve(document.size());
  for (std::size_t i = 0; i < document.size(); ++i) steps.push_back(parse_step(i + 1, document[i]));
  return steps;
}

std::optional<elements::Element> resolve_picker_selector(
    const std::vector<SelectorStep>& steps, const std::optional<elements::Element>& anchor) {
  if (steps.empty()) throw core::InvalidArgument("picker selector has no items");
  // The steps' reads share the wait in force, as one search's do.
  elements::ReplyDeadline wait(elements::reply_wait(), elements::told_reply_wait());
  // A dead anchor is the caller's fault and raises; a match that vanishes
  // before its children are read only means the selector finds nothing now.
  std::optional<elements::Element> current =
      match_among_children(anchor ? *anchor : elements::Element::root(), steps.front());
  for (std::size_t i = 1; current && i < steps.size(); ++i) {
    try {
      current = match_among_children(*current, steps[i]);
    } catch (const core::ElementGone&) {
      return std::nullopt;
    }
  }
  return current;
}

}  // namespace qv::desktop::lookup
