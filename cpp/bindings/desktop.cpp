// Desktop elements: the tree, properties, search and control patterns.
// Element is opaque to Python; the Python layer wraps it in its controls.
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <tuple>

#include "bindings/bindings.hpp"
#include "desktop/accessibility_switch.hpp"
#include "desktop/control_types.hpp"
#include "desktop/element.hpp"
#include "desktop/element_patterns.hpp"
#include "desktop/element_search.hpp"
#include "desktop/table_rows.hpp"

namespace qv::bindings {

namespace {

using desktop::Element;
using OptText = std::optional<std::string>;

desktop::Criteria criteria(OptText control_type, OptText name, OptText sub_name,
                           OptText class_name, OptText automation_id) {
  desktop::Criteria c;
  c.control_type = std::move(control_type);
  c.name = std::move(name);
  c.sub_name = std::move(sub_name);
  c.class_name = std::move(class_name);
  c.automation_id = std::move(automation_id);
  return c;
}

}  // namespace

void register_desktop(py::module_& m) {
  using release = py::call_guard<py::gil_scoped_release>;

  py::class_<Element>(m, "Element", "A desktop element (opaque).");

  // --- the session's accessibility switch
  m.def("accessibility_enabled", &desktop::accessibility_enabled, release());
  m.def("enable_accessibility", &desktop::enable_accessibility, release(),
        "Turns the session's accessibility switch on; True when this call did.");

  // --- identity and tree
  m.def("root", &Element::root, release());
  m.def("runtime_id", &desktop::runtime_id, py::arg("e"), release());
  m.def("is_alive", &desktop::is_alive, py::arg("e"), release());
  m.def("children", &desktop::children, py::arg("e"), release());
  m.def("parent", &desktop::parent, py::arg("e"), release());
  m.def("first_child", &desktop::first_child, py::arg("e"), release());
  m.def("last_child", &desktop::last_child, py::arg("e"), release());
  m.def("next_sibling", &desktop::next_sibling, py::arg("e"), release());
  m.def("previous_sibling", &desktop::previous_sibling, py::arg("e"), release());
  m.def("top_level", &desktop::top_level, py::arg("e"), release());
  m.def("is_top_level", &desktop::is_top_level, py::arg("e"), release());

  // --- properties
  m.def("control_type", &desktop::control_type, py::arg("e"), release());
  m.def("name", &desktop::name, py::arg("e"), release());
  m.def("class_name", &desktop::class_name, py::arg("e"), release());
  m.def("automation_id", &desktop::automation_id, py::arg("e"), release());
  m.def("description", &desktop::description, py::arg("e"), release());
  m.def("process_id", &desktop::process_id, py::arg("e"), release());
  m.def("is_password", &desktop::is_password, py::arg("e"), release());
  m.def(
      "bounding_rectangle",
      [](const Element& e) {
        const desktop::Rect r = desktop::bounding_rectangle(e);
        return std::make_tuple(r.left, r.top, r.width, r.height);
      },
      py::arg("e"), release(), "(left, top, width, height) in screen coordinates");
  m.def("native_window_handle", &desktop::native_window_handle, py::arg("e"), release());

  // --- from the window system
  m.def("foreground_window", &desktop::foreground_window, release());
  m.def("element_from_window", &desktop::element_from_window, py::arg("xid"), release());
  m.def("focused_element", &desktop::focused_element, release());

  // --- search
  m.def(
      "find",
      [](const Element& start, OptText control_type, OptText name, OptText sub_name,
         OptText class_name, OptText automation_id, int max_depth, int found_index,
         double timeout, double interval) {
        return desktop::find(start,
                             criteria(std::move(control_type), std::move(name),
                                      std::move(sub_name), std::move(class_name),
                                      std::move(automation_id)),
                             max_depth, found_index, timeout, interval, python_interrupt_check());
      },
      py::arg("start"), py::arg("control_type"), py::arg("name"), py::arg("sub_name"),
      py::arg("class_name"), py::arg("automation_id"), py::arg("max_depth"),
      py::arg("found_index"), py::arg("timeout"), py::arg("interval"), release());
  m.def(
      "find_once",
      [](const Element& start, OptText control_type, OptText name, OptText sub_name,
         OptText class_name, OptText automation_id, int max_depth, int found_index) {
        return desktop::find_once(start,
                                  criteria(std::move(control_type), std::move(name),
                                           std::move(sub_name), std::move(class_name),
                                           std::move(automation_id)),
                                  max_depth, found_index);
      },
      py::arg("start"), py::arg("control_type"), py::arg("name"), py::arg("sub_name"),
      py::arg("class_name"), py::arg("automation_id"), py::arg("max_depth"),
      py::arg("found_index"), release());
  m.def(
      "disappears",
      [](const Element& start, OptText control_type, OptText name, OptText sub_name,
         OptText class_name, OptText automation_id, int max_depth, int found_index,
         double timeout, double interval) {
        return desktop::disappears(start,
                                   criteria(std::move(control_type), std::move(name),
                                            std::move(sub_name), std::move(class_name),
                                            std::move(automation_id)),
                                   max_depth, found_index, timeout, interval,
                                   python_interrupt_check());
      },
      py::arg("start"), py::arg("control_type"), py::arg("name"), py::arg("sub_name"),
      py::arg("class_name"), py::arg("automation_id"), py::arg("max_depth"),
      py::arg("found_index"), py::arg("timeout"), py::arg("interval"), release());
  m.def(
      "element_disappears",
      [](const Element& e, double timeout, double interval) {
        return desktop::element_disappears(e, timeout, interval, python_interrupt_check());
      },
      py::arg("e"), py::arg("timeout"), py::arg("interval"), release());

  m.def(
      "control_type_names", [] { return desktop::control_type_names(); }, release());

  // --- patterns
  m.def(
      "pattern_support",
      [](const Element& e) {
        desktop::PatternSupport s;
        {
          py::gil_scoped_release nogil;
          s = desktop::pattern_support(e);
        }
        py::dict d;
        d["toggle"] = s.toggle;
        d["selection_item"] = s.selection_item;
        d["selection"] = s.selection;
        d["value"] = s.value;
        d["expand_collapse"] = s.expand_collapse;
        d["invoke"] = s.invoke;
        d["window"] = s.window;
        d["transform"] = s.transform;
        return d;
      },
      py::arg("e"));
  m.def("toggle_state", &desktop::toggle_state, py::arg("e"), release());
  m.def("toggle", &desktop::toggle, py::arg("e"), release());
  m.def("is_selected", &desktop::is_selected, py::arg("e"), release());
  m.def("select", &desktop::select, py::arg("e"), release());
  m.def("selection", &desktop::selection, py::arg("e"), release());
  m.def("row_items", &desktop::row_items, py::arg("e"), release(),
        "The rows of a table whose rows are selectable items, as a list's items; None otherwise.");
  m.def("value", &desktop::value, py::arg("e"), release());
  m.def("set_value", &desktop::set_value, py::arg("e"), py::arg("text"), release());
  m.def("is_read_only", &desktop::is_read_only, py::arg("e"), release());
  m.def("expand_collapse_state", &desktop::expand_collapse_state, py::arg("e"), release());
  m.def("expand", &desktop::expand, py::arg("e"), release());
  m.def("collapse", &desktop::collapse, py::arg("e"), release());
  m.def("invoke", &desktop::invoke, py::arg("e"), release());
  m.def("action_names", &desktop::action_names, py::arg("e"), release());
  m.def("do_action", &desktop::do_action, py::arg("e"), py::arg("name"), release());
}

}  // namespace qv::bindings
