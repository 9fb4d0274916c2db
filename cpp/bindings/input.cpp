// Mouse and keyboard: real input through XTest, message-mode input sent to
// one window, and the key-text syntax. Every call that sends input or
// waits releases the GIL, and each of its waits ends on Ctrl-C.
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bindings/bindings.hpp"
#include "desktop/elements/command_roles.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/x11/geometry.hpp"
#include "input/pointer/double_click_time.hpp"
#include "input/landing/element_focus.hpp"
#include "input/landing/element_input.hpp"
#include "input/landing/item_mark.hpp"
#include "input/landing/list_search.hpp"
#include "input/typing/keyboard.hpp"
#include "input/landing/message_input.hpp"
#include "input/landing/opened_popups.hpp"
#include "input/landing/point_landing.hpp"
#include "input/pointer/pointer.hpp"
#include "input/landing/value_input.hpp"
#include "input/landing/value_landing.hpp"

namespace qv::bindings {

// Each binding is a thin lambda: pybind11 converts the arguments while it holds the GIL, builds
// the call guard, runs the lambda, drops the guard and then converts the result. Under `release`
// or `command` the body therefore runs without the GIL and may use C++ values but no Python
// object. A lambda that needs an engine wait to end on Ctrl-C passes python_interrupt_check()
// along. The two exception kinds are registered on the module so that Python code can catch them
// by name apart from their base classes.
void register_input(py::module_& m) {
  using release = py::call_guard<py::gil_scoped_release>;
  // A call on an element is one command: it reads each element's role once.
  using command = py::call_guard<py::gil_scoped_release, desktop::elements::CommandRoles>;
  using roles_once = py::call_guard<desktop::elements::CommandRoles>;
  using desktop::elements::Element;
  using OptInt = std::optional<int>;

  // An element that kept its text: an Exception of its own kind, which a
  // command that reads the value back leaves to that read.
  py::register_exception<input::KeptText>(m, "KeptTextError", PyExc_Exception);
  // An item that left the place where it was aimed at: a LookupError of its
  // own kind, which a command that chose the item looks for again.
  py::register_exception<input::ItemMoved>(m, "ItemMovedError", PyExc_LookupError);

  // --- keys
  m.def(
      "press_key", [](int vk) { input::press_key(vk, python_interrupt_check()); }, py::arg("vk"), release());
  // These bindings do not pair a press with its release: a key put down through press_key is the
  // caller's to let go here, on its error paths too.
  m.def(
      "release_key", [](int vk) { input::release_key(vk, python_interrupt_check()); }, py::arg("vk"),
      release());
  m.def(
      "send_key", [](int vk) { input::send_key(vk, python_interrupt_check()); }, py::arg("vk"), release());
  m.def(
      "type_text",
      [](const std::string& text, double interval) {
        // The text is a UTF-8 copy that pybind11 took from the Python str before the GIL went, so
        // it can be read here without the lock.
        input::type_key_text(text, interval, python_interrupt_check());
      },
      py::arg("text"), py::arg("interval"), release(),
      "Types key text at the keyboard focus, `interval` seconds between strokes.");
  // The parse result is dropped, since only the exception matters: a script can test its text
  // before any key is sent. It neither sends nor waits, so it keeps the GIL.
  m.def(
      "check_key_text", [](const std::string& text) { input::parse_key_text(text); },
      py::arg("text"), "Raises ValueError for key text that cannot be typed.");

  // --- pointer
  m.def("cursor_pos", &input::cursor_pos, release());
  m.def(
      "screen_size",
      [] {
        // The size leaves as a pair, which pybind11 turns into a tuple once the GIL is back: a
        // screen 1920 wide and 1080 high gives (1920, 1080).
        const auto s = desktop::x11::screen_size();
        return std::make_pair(s.width, s.height);
      },
      release());
  // The engine function's name gives milliseconds, while `hold`, `gap` and `interval` in this
  // module are seconds. A caller that derives a gap from it has to divide by 1000: 400 becomes
  // 0.4.
  m.def("double_click_time", &input::double_click_time_ms, release());
  m.def(
      "move_to",
      [](int x, int y, bool smooth, double speed) {
        input::move_to(x, y, smooth, speed, python_interrupt_check());
      },
      py::arg("x"), py::arg("y"), py::arg("smooth"), py::arg("speed"), release());
  // Down and up are separate calls, so a button pressed here is the caller's to let go with a
  // second call where `down` is False. It takes the X number; button_number turns a name into one.
  m.def(
      "button", [](int button, bool down) { input::button_event(button, down, python_interrupt_check()); },
      py::arg("button"), py::arg("down"), release(),
      "One X pointer button (1 left, 2 middle, 3 right) down or up where the pointer is.");
  m.def(
      "click_at", [](int button, int x, int y) { input::click_at(button, x, y, python_interrupt_check()); },
      py::arg("button"), py::arg("x"), py::arg("y"), release());
  m.def(
      "double_click_at",
      [](int button, int x, int y, double hold, double gap) {
        // The engine takes the point as one pair, so x and y are joined here. With hold 0.05 and
        // gap 0.1 the two clicks take at least 0.05 + 0.1 + 0.05 = 0.2 s.
        input::double_click_at(button, std::pair{x, y}, hold, gap, python_interrupt_check());
      },
      py::arg("button"), py::arg("x"), py::arg("y"), py::arg("hold"), py::arg("gap"), release(),
      "Two clicks of an X pointer button at a screen point: each press held `hold` s, `gap` s "
      "between them.");
  m.def(
      "drag",
      [](int button, int x1, int y1, int x2, int y2, double speed) {
        input::drag(button, x1, y1, x2, y2, speed, python_interrupt_check());
      },
      py::arg("button"), py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"),
      py::arg("speed"), release());
  // The direction comes in `down` and not as the sign of `notches`, so a caller that holds a
  // signed amount has to split it into a count and a flag first.
  m.def(
      "wheel",
      [](int notches, bool down, double interval) {
        input::wheel(notches, down, interval, python_interrupt_check());
      },
      py::arg("notches"), py::arg("down"), py::arg("interval"), release());
  // `flags` is unsigned, so pybind11 refuses a negative Python int with TypeError before the
  // lambda runs. `dx`, `dy` and `data` are signed and may be negative.
  m.def(
      "mouse_event",
      [](unsigned flags, int dx, int dy, int data) {
        input::mouse_event(flags, dx, dy, data, python_interrupt_check());
      },
      py::arg("flags"), py::arg("dx"), py::arg("dy"),
        py::arg("data"), release());
  // The pointer calls above take numbers, so scripts translate a button name once through this.
  // The message-mode calls below take the name itself and make the same lookup.
  m.def("button_number", [](const std::string& name) { return input::button_named(name); },
        py::arg("name"), "\"left\", \"middle\", \"right\" to the X button 1, 2, 3.");

  // --- elements
  m.def("program_popups", &input::program_popups, py::arg("e"), release(),
        "The popup windows that the element's program shows, tooltips aside.");
  // `before` is a list of window ids such as program_popups gave before the command acted. If it
  // holds A, and A and B show now, B is closed and A stays; with an empty list each popup that
  // shows counts as new.
  m.def(
      "close_popups_beyond",
      [](const Element& e, const std::vector<desktop::WindowId>& before) {
        input::close_popups_beyond(e, before, python_interrupt_check());
      },
      py::arg("e"), py::arg("before"), release(),
      "Closes with Escape the popups of the element's program that show beyond `before`, and waits until "
      "they are gone.");
  // `command` holds two guards, built in the order written and dropped in reverse: the GIL is
  // released first, then CommandRoles starts. The role record thus begins and ends while the GIL
  // is free.
  m.def(
      "empty_list_search",
      [](const Element& e) { return input::empty_list_search(e, python_interrupt_check()); },
      py::arg("e"), command(),
      "Empties the search entry above the combo box's open list where it holds text, and waits until the "
      "list holds the rows that it hid; whether it emptied one.");
  // `x` and `y` may be None, which reaches the engine as an empty optional and so stays distinct
  // from 0, a real coordinate. The ratios are plain numbers and have to be given in every call.
  m.def(
      "move_into",
      [](const Element& e, OptInt x, OptInt y, double rx, double ry, bool smooth) {
        return input::move_into(e, x, y, rx, ry, smooth, python_interrupt_check());
      },
      py::arg("e"), py::arg("x"), py::arg("y"), py::arg("ratio_x"), py::arg("ratio_y"),
      py::arg("smooth"), command());
  // Before a command holds its modifier keys: a point that real input
  // would not land on is refused with nothing pressed.
  m.def(
      "aim_into",
      [](const Element& e, OptInt x, OptInt y, double rx, double ry) {
        return input::aim_into(e, x, y, rx, ry, python_interrupt_check());
      },
      py::arg("e"), py::arg("x"), py::arg("y"), py::arg("ratio_x"), py::arg("ratio_y"), command(),
      "The screen point that real input aimed at the element goes to, once it is in view; raises "
      "ValueError where a press would not reach the element.");
  // No constructor is bound, so Python gets an AimedPoint only from the engine and can only hand
  // it back. Both properties are read-only, which keeps the point and the rectangle as the aim
  // found them.
  py::class_<input::AimedPoint>(m, "AimedPoint", "A point aimed at an element, as aim_at found it.")
      .def_property_readonly("point", [](const input::AimedPoint& a) { return a.point; })
      .def_property_readonly(
          "rect",
          [](const input::AimedPoint& a) {
            // The last two members are sizes and not the far corner: (10, 20, 100, 30) ends at x
            // 110 and y 50.
            return std::make_tuple(a.rect.left, a.rect.top, a.rect.width, a.rect.height);
          },
          "The element's rectangle where it was aimed at, as bounding_rectangle reads it.");
  // First half of a click in two steps: the answer goes to click_aimed. Between the two a command
  // can press its modifier keys, knowing that the aim was not refused.
  m.def(
      "aim_at",
      [](const Element& e, OptInt x, OptInt y, double rx, double ry) {
        return input::aim_at(e, x, y, rx, ry, python_interrupt_check());
      },
      py::arg("e"), py::arg("x"), py::arg("y"), py::arg("ratio_x"), py::arg("ratio_y"), command(),
      "aim_into, with what click_aimed takes of the aim.");
  // The setting belongs to the calling thread, so it has to be made on the thread that presses. To
  // undo it, pass back the value answered and not simply False; otherwise an inner command would
  // switch off what an outer one had turned on.
  m.def("set_thread_picture_presses", &input::set_thread_picture_presses, py::arg("on"),
        "Whether the calling thread's presses by element go to a picture found on the screen inside it, which "
        "a popup of the element's program may show; answers what it was.");
  // `aimed` refers to the object that Python owns. The call's own arguments keep it alive while
  // the GIL is off.
  m.def(
      "click_aimed",
      [](const Element& e, const input::AimedPoint& aimed, int button, int clicks, bool smooth,
         double hold, double gap, std::optional<std::string> name, std::optional<std::string> value) {
        // The mark stays empty when neither text is given, and the engine then gets nothing to
        // compare the element with.
        std::optional<input::ItemMark> mark;
        if (name) mark = input::ItemMark{false, *name};
        // The flag in the mark tells a value (true) from a name (false). This line runs second, so
        // the value wins when both are given: name "Open" with value "3" leaves {true, "3"}.
        if (value) mark = input::ItemMark{true, *value};
        return input::click_aimed(e, aimed, button, clicks, smooth, python_interrupt_check(), hold,
                                  gap, mark);
      },
      py::arg("e"), py::arg("aimed"), py::arg("button"), py::arg("clicks"), py::arg("smooth"),
      py::arg("hold") = 0.0, py::arg("gap") = 0.0, py::arg("name") = py::none(), py::arg("value") = py::none(),
      command(),
      "Clicks the element at the point that aim_at answered just before, without aiming again; with a name "
      "(or value) that the element was chosen by, raises ItemMovedError where it no longer reads so right "
      "before the press.");
  // Success is silent: the call returns None, and a refusal is the exception. It works on a window
  // id and takes no element, so the plain `release` guard is enough.
  m.def(
      "require_window_landing",
      [](desktop::WindowId window, int x, int y) {
        input::require_window_landing(window, x, y, python_interrupt_check());
      },
      py::arg("window"), py::arg("x"), py::arg("y"), release(),
      "Raises ValueError unless a press at the screen point reaches the X window: a point off the "
      "screen, another window above it there (one of its program's popups too), the point beyond "
      "its edge, or a modal dialog of its program that blocks it. A tooltip over the point has "
      "the time to go once the pointer is there, where this moves it.");
  // With the default of 0.0 the popup gets no time to go, so the answer is about the present
  // moment.
  m.def(
      "own_popup_over",
      [](desktop::WindowId window, int x, int y, double seconds) {
        return input::own_popup_over(window, x, y, seconds, python_interrupt_check());
      },
      py::arg("window"), py::arg("x"), py::arg("y"), py::arg("seconds") = 0.0, release(),
      "Whether a popup window of the X window's program (a browser's list of a field's earlier "
      "entries) lies over the screen point in the window's place; with seconds, whether one still "
      "does once it had that long to go.");
  // Aims and clicks in one call, where aim_at and click_aimed split the two. A gap falls only
  // between clicks: 3 clicks with hold 0.02 and gap 0.1 take at least 3 * 0.02 + 2 * 0.1 = 0.26 s.
  m.def(
      "click_element",
      [](const Element& e, int button, int clicks, OptInt x, OptInt y, double rx, double ry,
         bool smooth, double hold, double gap) {
        return input::click_element(e, button, clicks, x, y, rx, ry, smooth,
                                    python_interrupt_check(), hold, gap);
      },
      py::arg("e"), py::arg("button"), py::arg("clicks"), py::arg("x"), py::arg("y"),
      py::arg("ratio_x"), py::arg("ratio_y"), py::arg("smooth"), py::arg("hold") = 0.0,
      py::arg("gap") = 0.0, command(),
      "Moves into the element and clicks it `clicks` times: each press held `hold` s, `gap` s "
      "between two clicks.");
  m.def(
      "focus_element", [](const Element& e) { return input::focus_element(e, python_interrupt_check()); },
      py::arg("e"), command());
  m.def(
      "type_into",
      [](const Element& e, const std::string& text, double interval, bool after_text,
         bool insert_when_refused, bool clear_text) {
        // The three flags fill the options by position. All are bool, so two of them swapped would
        // still compile and quietly change what happens to the old text.
        input::type_into(e, text, interval, python_interrupt_check(),
                         {after_text, insert_when_refused, clear_text});
      },
      py::arg("e"), py::arg("text"), py::arg("interval"), py::arg("after_text") = false,
      py::arg("insert_when_refused") = false, py::arg("clear_text") = false, command(),
      "Focuses the element and types key text into it; `after_text`: after the text it holds, or over "
      "what is selected in it; "
      "`insert_when_refused`: an element with editable text that refuses the focus takes plain "
      "characters through AT-SPI; `clear_text`: the element's own old text, and no more, is cleared "
      "first (TypeError, with nothing done, where it cannot be cleared alone).");
  m.def(
      "send_key_into",
      [](const Element& e, int vk) { input::send_key_into(e, vk, python_interrupt_check()); }, py::arg("e"),
      py::arg("vk"), command());
  m.def(
      "set_value",
      [](const Element& e, const std::string& text) {
        input::set_value(e, text, python_interrupt_check());
      },
      py::arg("e"), py::arg("text"), command(),
      "The element's value: through AT-SPI, or typed into a field that takes only typing.");
  // Running out of time is no error here: the value is returned as it reads then, so the caller
  // has to compare it with `expected`. With expected "abc" and replaced "x", a field that still
  // reads "x" is waited for, while "ABC" that holds a moment is returned early.
  m.def(
      "await_value",
      [](const Element& e, const std::string& expected, const std::optional<std::string>& replaced) {
        return input::await_value(e, expected, input::kValueLandingSeconds, python_interrupt_check(),
                                  replaced);
      },
      py::arg("e"), py::arg("expected"), py::arg("replaced") = std::nullopt, command(),
      "The element's value once it reads `expected`, or once another value than `replaced` (the "
      "value before the keys) has held a moment, or as it reads when the time that typed keys may "
      "take to reach it has passed.");

  // --- message mode
  m.def("window_point", &input::window_point, py::arg("window"), py::arg("x"), py::arg("y"),
        release(), "A screen point in the window's own coordinates.");
  // No call guard here: the two name lookups run with the GIL held, and the lambda releases it by
  // hand for the send alone.
  m.def(
      "post_pointer",
      [](desktop::WindowId w, const std::string& message, const std::string& button, int x,
         int y) {
        const auto kind = input::pointer_message_named(message);
        // The button name is looked up only for "down" and "up". For another message the number is
        // 0 and the text in `button` is not even checked.
        const int b = message == "down" || message == "up" ? input::button_named(button) : 0;
        py::gil_scoped_release unlocked;
        return input::post_pointer(w, kind, b, x, y);
      },
      py::arg("window"), py::arg("message"), py::arg("button"), py::arg("x"), py::arg("y"));
  m.def("post_key", &input::post_key, py::arg("window"), py::arg("vk"), py::arg("down"),
        py::arg("state") = 0u, release());
  // `roles_once` covers the whole lambda but leaves the GIL alone, so the lookups run under it and
  // the release further down covers only the clicking. Unlike under `command`, the role record
  // here outlives that release.
  m.def(
      "message_click",
      [](const Element& e, desktop::WindowId w, const std::string& button,
         const std::string& click_type, int x, int y, bool move_first, double hold,
         double gap) {
        // Both names become engine values before the first message goes out, so a name that a
        // lookup refuses leaves the window untouched.
        const int b = input::button_named(button);
        const auto type = input::click_type_named(click_type);
        py::gil_scoped_release unlocked;
        input::message_click(e, w, b, type, x, y, move_first, hold, gap, python_interrupt_check());
      },
      py::arg("e"), py::arg("window"), py::arg("button"), py::arg("click_type"), py::arg("x"),
      py::arg("y"), py::arg("move_first"), py::arg("hold"), py::arg("gap"), roles_once());
  m.def("message_move", &input::message_move, py::arg("window"), py::arg("x"), py::arg("y"),
        release());
  // The window is given apart from the element, so the caller decides which window the messages go
  // to.
  m.def(
      "message_key_text",
      [](const Element& e, desktop::WindowId w, const std::string& text, double interval) {
        input::message_key_text(e, w, text, interval, python_interrupt_check());
      },
      py::arg("e"), py::arg("window"), py::arg("text"), py::arg("interval"), command());
}

}  // namespace qv::bindings
