// Desktop elements: the tree, properties, search and control patterns.
// Element is opaque to Python; the Python layer wraps it in its controls.
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <tuple>

#include "bindings/bindings.hpp"
#include "desktop/elements/accessibility_switch.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/control_types.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/elements/keyboard_focus.hpp"
#include "desktop/elements/list_choice.hpp"
#include "desktop/elements/patterns.hpp"
#include "desktop/elements/popover_list.hpp"
#include "desktop/elements/search.hpp"
#include "desktop/elements/table_rows.hpp"
#include "desktop/elements/unread_search.hpp"

namespace qv::bindings {

namespace {

using desktop::elements::Element;
using OptText = std::optional<std::string>;

// Exposes the desktop element engine to Python as plain functions over an opaque Element. Most
// functions are bound straight to the engine with a guard that releases the GIL; lambdas stand in
// where a result must be reshaped, criteria gathered or an interrupt check added. The searches
// share this helper, which packs their five optional texts into one Criteria. An Element got from
// one call is handed back as the argument of the next.
desktop::elements::Criteria criteria(OptText control_type, OptText name, OptText sub_name,
                                     OptText class_name, OptText automation_id) {
  desktop::elements::Criteria c;
  // None from Python arrives as an empty optional, while "" arrives as a set one, and the
  // difference is kept. All five parameters have the same type, so a changed order would compile
  // and search by the wrong property.
  c.control_type = std::move(control_type);
  c.name = std::move(name);
  c.sub_name = std::move(sub_name);
  c.class_name = std::move(class_name);
  c.automation_id = std::move(automation_id);
  return c;
}

}  // namespace

// Functions given release() run wholly without the GIL: pybind11 converts the arguments before the
// guard starts and the result after it ends. A lambda bound this way must not create or touch
// Python objects in its body.
void register_desktop(py::module_& m) {
  using release = py::call_guard<py::gil_scoped_release>;

  // Bound before the functions that use it, so that pybind11 can write its Python name into their
  // signatures. It has no constructor here, so Python gets elements only from the functions.
  py::class_<Element>(m, "Element", "A desktop element (opaque).");

  // --- the session's accessibility switch
  m.def("accessibility_enabled", &desktop::elements::accessibility_enabled, release());
  m.def("enable_accessibility", &desktop::elements::enable_accessibility, release(),
        "Turns the session's accessibility switch on; True when this call did.");

  // --- the accessibility bus: taking the AT-SPI lock starts libatspi, once
  // the bus is there, and raises while it is not
  m.def(
      "require_accessibility_bus", [] { desktop::elements::AtspiLock lock; }, release(),
      "Raises, saying how to start it, while the accessibility bus is not running.");

  // --- how long reads wait for a busy program
  m.def("set_reply_wait", &desktop::elements::set_reply_wait, py::arg("seconds"),
        "How long element reads wait for a program's answer (the process's wait).");
  // Passing the answer back in later restores the wait that was in force before.
  m.def("set_thread_reply_wait", &desktop::elements::set_thread_reply_wait, py::arg("seconds"),
        "The calling thread's own wait (0: the process's); answers the one it replaces.");
  m.def("begin_command_reads", &desktop::elements::begin_command_reads,
        "From here to end_command_reads, each window's place is read once for all rectangles.");
  // Callers must get here on their error paths too: until then, rectangles go on using the place
  // first read for a window, even if it has moved since.
  m.def("end_command_reads", &desktop::elements::end_command_reads);

  // --- identity and tree
  m.def("root", &Element::root, release());
  m.def("runtime_id", &desktop::elements::runtime_id, py::arg("e"), release());
  m.def("is_alive", &desktop::elements::is_alive, py::arg("e"), release());
  m.def("children", &desktop::elements::children, py::arg("e"), release());
  m.def("parent", &desktop::elements::parent, py::arg("e"), release());
  m.def("first_child", &desktop::elements::first_child, py::arg("e"), release());
  m.def("last_child", &desktop::elements::last_child, py::arg("e"), release());
  m.def("next_sibling", &desktop::elements::next_sibling, py::arg("e"), release());
  m.def("previous_sibling", &desktop::elements::previous_sibling, py::arg("e"), release());
  m.def("top_level", &desktop::elements::top_level, py::arg("e"), release());
  m.def("is_top_level", &desktop::elements::is_top_level, py::arg("e"), release());

  // --- properties
  m.def("control_type", &desktop::elements::control_type, py::arg("e"), release());
  m.def("name", &desktop::elements::name, py::arg("e"), release());
  m.def("class_name", &desktop::elements::class_name, py::arg("e"), release());
  m.def("automation_id", &desktop::elements::automation_id, py::arg("e"), release());
  m.def("description", &desktop::elements::description, py::arg("e"), release());
  m.def("process_id", &desktop::elements::process_id, py::arg("e"), release());
  m.def("is_password", &desktop::elements::is_password, py::arg("e"), release());
  m.def(
      "bounding_rectangle",
      [](const Element& e) {
        // Rect is not bound as a Python type, so its fields go out as a tuple. It is a std::tuple
        // because the GIL is released here and py::make_tuple would need it. The last two values
        // are sizes, not the right and bottom edges: an element from (10, 20) to (310, 60) gives
        // (10, 20, 300, 40).
        const desktop::Rect r = desktop::elements::bounding_rectangle(e);
        return std::make_tuple(r.left, r.top, r.width, r.height);
      },
      py::arg("e"), release(), "(left, top, width, height) in screen coordinates");
  m.def("native_window_handle", &desktop::elements::native_window_handle, py::arg("e"), release());

  // --- from the window system
  m.def("foreground_window", &desktop::elements::foreground_window, release());
  m.def("element_from_window", &desktop::elements::element_from_window, py::arg("xid"), release());
  m.def("focused_element", &desktop::elements::focused_element, release());

  // --- search
  m.def("unread_search_words", &desktop::elements::unread_search_words, release(),
        "Why the last search on this thread found nothing, where it could not read what it "
        "searched: a window without elements, or a program that did not answer; \"\" else.");
  // The reason belongs to the calling thread's last search, so ask on the thread that searched and
  // before it searches again.
  m.def("search_unanswered", &desktop::elements::search_unanswered,
        "Whether that reason is a program that did not answer.");
  m.def("forget_unread_search", &desktop::elements::forget_unread_search);
  m.def(
      "find",
      [](const Element& start, OptText control_type, OptText name, OptText sub_name,
         OptText class_name, OptText automation_id, int max_depth, int found_index, double timeout,
         double interval) {
        // The texts are moved because the lambda owns its copies and needs them no more. timeout
        // and interval go to the engine as they come, with no conversion from milliseconds. The
        // check takes the GIL itself, which works because the guard has released it; a Ctrl-C
        // during the wait then reaches Python as KeyboardInterrupt.
        return desktop::elements::find(
            start,
            criteria(std::move(control_type), std::move(name), std::move(sub_name),
                     std::move(class_name), std::move(automation_id)),
            max_depth, found_index, timeout, interval, python_interrupt_check());
      },
      py::arg("start"), py::arg("control_type"), py::arg("name"), py::arg("sub_name"),
      py::arg("class_name"), py::arg("automation_id"), py::arg("max_depth"), py::arg("found_index"),
      py::arg("timeout"), py::arg("interval"), release());
  m.def(
      "find_once",
      [](const Element& start, OptText control_type, OptText name, OptText sub_name,
         OptText class_name, OptText automation_id, int max_depth, int found_index) {
        // Takes no timeout, interval or interrupt check, unlike find, so Python cannot ask it to
        // wait.
        return desktop::elements::find_once(
            start,
            criteria(std::move(control_type), std::move(name), std::move(sub_name),
                     std::move(class_name), std::move(automation_id)),
            max_depth, found_index);
      },
      py::arg("start"), py::arg("control_type"), py::arg("name"), py::arg("sub_name"),
      py::arg("class_name"), py::arg("automation_id"), py::arg("max_depth"), py::arg("found_index"),
      release());
  m.def(
      "disappears",
      [](const Element& start, OptText control_type, OptText name, OptText sub_name,
         OptText class_name, OptText automation_id, int max_depth, int found_index, double timeout,
         double interval) {
        // Takes the same criteria as find and describes what to look for below start;
        // element_disappears instead takes an element the caller already holds.
        return desktop::elements::disappears(
            start,
            criteria(std::move(control_type), std::move(name), std::move(sub_name),
                     std::move(class_name), std::move(automation_id)),
            max_depth, found_index, timeout, interval, python_interrupt_check());
      },
      py::arg("start"), py::arg("control_type"), py::arg("name"), py::arg("sub_name"),
      py::arg("class_name"), py::arg("automation_id"), py::arg("max_depth"), py::arg("found_index"),
      py::arg("timeout"), py::arg("interval"), release());
  m.def(
      "element_disappears",
      [](const Element& e, double timeout, double interval) {
        return desktop::elements::element_disappears(e, timeout, interval,
                                                     python_interrupt_check());
      },
      py::arg("e"), py::arg("timeout"), py::arg("interval"), release());

  // The lambda returns by value, so Python's copy is made from a result of its own.
  m.def(
      "control_type_names", [] { return desktop::elements::control_type_names(); }, release());

  // --- patterns
  m.def(
      "pattern_support",
      [](const Element& e) {
        // This function has no call guard, because the dict below needs the GIL. Only the engine's
        // read runs without it, and s is declared outside that block so that it outlives it.
        desktop::elements::PatternSupport s;
        {
          py::gil_scoped_release nogil;
          s = desktop::elements::pattern_support(e);
        }
        py::dict d;
        // All eight keys are set in every answer, so Python can index them without testing for
        // their presence. A new flag in PatternSupport reaches Python only when it is added here
        // too.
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
  m.def("toggle_state", &desktop::elements::toggle_state, py::arg("e"), release());
  // An engine error thrown from here on passes the guard, which takes the GIL back, and is then
  // turned into a Python exception by the translator in errors.cpp: Unsupported becomes TypeError,
  // NotFound becomes LookupError.
  m.def("toggle", &desktop::elements::toggle, py::arg("e"), release());
  m.def("is_selected", &desktop::elements::is_selected, py::arg("e"), release());
  m.def("select", &desktop::elements::select, py::arg("e"), release());
  m.def("selection", &desktop::elements::selection, py::arg("e"), release());
  m.def("row_items", &desktop::elements::row_items, py::arg("e"), release(),
        "The rows of a table whose rows are selectable items, as a list's items; None otherwise.");
  m.def("is_row_table", &desktop::elements::is_row_table, py::arg("e"), release());
  // Needs both the table and the item, since the index is a place within that table.
  m.def("row_item_index", &desktop::elements::row_item_index, py::arg("e"), py::arg("item"),
        release());
  m.def("value", &desktop::elements::value, py::arg("e"), release());
  m.def("set_value", &desktop::elements::set_value, py::arg("e"), py::arg("text"), release());
  m.def("is_read_only", &desktop::elements::is_read_only, py::arg("e"), release());
  m.def("expand_collapse_state", &desktop::elements::expand_collapse_state, py::arg("e"),
        release());
  m.def("expand", &desktop::elements::expand, py::arg("e"), release());
  m.def("collapse", &desktop::elements::collapse, py::arg("e"), release());
  m.def("shown_list", &desktop::elements::shown_list, py::arg("e"), release());
  m.def("shown_choices", &desktop::elements::shown_choices, py::arg("e"), release());
  // Wrapped only to add the interrupt check, which Python callers do not pass.
  m.def(
      "popover_list",
      [](const Element& e) { return desktop::elements::popover_list(e, python_interrupt_check()); },
      py::arg("e"), release());
  m.def("combo_box_opened_by", &desktop::elements::combo_box_opened_by, py::arg("e"), release());
  m.def("choice_text_untold", &desktop::elements::choice_text_untold, py::arg("e"), release());
  m.def("choice_read_in_list", &desktop::elements::choice_read_in_list, py::arg("e"), release());
  m.def("invoke", &desktop::elements::invoke, py::arg("e"), release());
  m.def("action_names", &desktop::elements::action_names, py::arg("e"), release());
  // The action is chosen by its text, so unlike invoke it needs a second argument.
  m.def("do_action", &desktop::elements::do_action, py::arg("e"), py::arg("name"), release());
}

}  // namespace qv::bindings
