// The two texts by which scripts name desktop elements: target expressions
// (parsed here, applied by the Python layer) and picker selectors (resolved
// here).
#include <pybind11/stl.h>

#include <variant>

#include "bindings/bindings.hpp"
#include "desktop/lookup/picker_selector.hpp"
#include "desktop/lookup/target_expression.hpp"

namespace qv::bindings {

namespace {

// Turns one parsed literal into the Python object of the same kind. The type is compared exactly,
// so a bool stays True or False and does not become 1 or 0.
py::object literal_to_python(const desktop::lookup::Literal& literal) {
  return std::visit(
      [](const auto& value) -> py::object {
        using T = std::decay_t<decltype(value)>;
        // Chosen at compile time, as a branch need only compile for its own type. The last one
        // takes whatever is left as text, so a new kind of literal needs its own branch before it.
        if constexpr (std::is_same_v<T, desktop::lookup::NoneLiteral>)
          return py::none();
        else if constexpr (std::is_same_v<T, bool>)
          return py::bool_(value);
        else if constexpr (std::is_same_v<T, long long>)
          return py::int_(value);
        else if constexpr (std::is_same_v<T, double>)
          return py::float_(value);
        else
          return py::str(value);
      },
      literal);
}

// Builds Python objects throughout, so it needs the GIL from start to end. A step with the
// argument 2, the keyword name="OK" and the index 0 carries [2], {"name": "OK"} and [0]; one
// without them carries empty containers, not None.
py::list target_expression_steps(const std::string& text, bool anchored) {
  py::list steps;
  for (const desktop::lookup::ExpressionStep& step :
       desktop::lookup::parse_target_expression(text, anchored)) {
    py::list args;
    for (const auto& arg : step.args) args.append(literal_to_python(arg));
    py::dict kwargs;
    for (const auto& [key, value] : step.kwargs) kwargs[py::str(key)] = literal_to_python(value);
    py::list subscripts;
    for (long long index : step.subscripts) subscripts.append(py::int_(index));
    steps.append(py::make_tuple(step.name, step.call, args, kwargs, subscripts));
  }
  return steps;
}

// The text is parsed in full before the search starts, so a bad selector raises without a look at
// the desktop. It runs without the GIL and uses C++ values only.
std::optional<desktop::elements::Element> resolve_selector_text(
    const std::string& text, const std::optional<desktop::elements::Element>& anchor) {
  return desktop::lookup::resolve_picker_selector(desktop::lookup::parse_picker_selector(text),
                                                  anchor);
}

}  // namespace

// Only the resolver has the guard that releases the GIL; the parser makes Python lists and must
// keep it.
void register_selectors(py::module_& m) {
  m.def("parse_target_expression", &target_expression_steps, py::arg("text"), py::arg("anchored"),
        "Parses a target expression into steps (name, call, args, kwargs, subscripts); "
        "never runs it. ValueError, with the column, for text that does not parse or "
        "names something not offered.");
  m.def("resolve_picker_selector", &resolve_selector_text, py::arg("text"),
        py::arg("anchor") = py::none(), py::call_guard<py::gil_scoped_release>(),
        "Resolves a picker selector once, below `anchor` or from the top-level windows; "
        "the element, or None when a description matches nothing. ValueError for a bad "
        "selector.");
}

}  // namespace qv::bindings
