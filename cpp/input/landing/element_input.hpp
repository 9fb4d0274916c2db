#pragma once
// Input aimed at desktop elements: a point inside an element's rectangle,
// and keys typed into an element once it has the keyboard focus
// (element_focus.hpp).
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"
#include "input/landing/item_mark.hpp"

namespace qv::input {

// The screen point inside the element (see inner_point) that real input
// aimed at it goes to, on the screen that shows the element, once the
// element is in view (scroll_into_view.hpp); nothing else moves. Raises
// core::InvalidArgument naming the element and its rectangle for an element
// placed nowhere, and for a point off that screen, outside what the views
// that scroll the element show, or where a press would not reach the
// element's window (point_landing.hpp): beyond its edge, or under another
// window.
std::pair<int, int> aim_into(const desktop::elements::Element& e, std::optional<int> x,
                             std::optional<int> y, double ratio_x, double ratio_y,
                             const core::InterruptCheck& check);

// What aim_into found: the point, the screen that shows the element, and the
// element's rectangle once in view; and the element's role where the aim
// read it: a toolkit fixes it for as long as its path names the element, so
// the click that takes the aim in the next engine call of the same command
// does not ask it again.
struct AimedPoint {
  std::pair<int, int> point;
  int screen = 0;
  desktop::Rect rect;
  std::optional<int> role;
};

// aim_into, whole.
AimedPoint aim_at(const desktop::elements::Element& e, std::optional<int> x, std::optional<int> y,
                  double ratio_x, double ratio_y, const core::InterruptCheck& check);

// Moves the pointer there (aim_into) and answers the point.
std::pair<int, int> move_into(const desktop::elements::Element& e, std::optional<int> x,
                              std::optional<int> y, double ratio_x, double ratio_y, bool smooth,
                              const core::InterruptCheck& check);

// Moves there, then clicks `clicks` (1 or 2) times with the button: each
// press held `hold_s`, `gap_s` between two clicks. It waits first for the
// buttons that others hold (pointer_buttons.hpp): the move would carry a
// person's drag along.
std::pair<int, int> click_element(const desktop::elements::Element& e, int button, int clicks,
                                  std::optional<int> x, std::optional<int> y, double ratio_x,
                                  double ratio_y, bool smooth, const core::InterruptCheck& check,
                                  double hold_s = 0, double gap_s = 0);

// click_element at a point that aim_at() answered for the element just
// before (a command aims before it holds its modifier keys): the aim's
// reads and checks are not made again; the wait for others' buttons, the
// look at a grab of the pointer, and what the pointer reaches once there
// are. With a `mark`, the item is read once more with the pointer there,
// right before the press, which raises ItemMoved (item_mark.hpp) rather
// than go where the item no longer is.
std::pair<int, int> click_aimed(const desktop::elements::Element& e, const AimedPoint& aimed,
                                int button, int clicks, bool smooth,
                                const core::InterruptCheck& check, double hold_s = 0,
                                double gap_s = 0, const std::optional<ItemMark>& mark = std::nullopt);

struct TypingOptions {
  // The caret goes after the element's text first: typing adds to the text,
  // or replaces what is selected in it (SelectedText::Keep, text_insertion.hpp).
  bool after_text = false;
  // Message mode: an element with editable text that refuses the focus takes
  // plain characters through AT-SPI instead (text_insertion.hpp), "{Ctrl}a"
  // then Delete or Backspace, or clear_text, emptying it.
  bool insert_when_refused = false;
  // The element's old text goes first: its own text only, however it lets
  // that alone be cleared (own_text_clearing.hpp).
  bool clear_text = false;
};

// Focuses the element, then types key text / presses one virtual key; into
// a combo box's own text field where it has one (keyboard_target).
void type_into(const desktop::elements::Element& e, std::string_view text, double interval_s,
               const core::InterruptCheck& check, const TypingOptions& options = {});
void send_key_into(const desktop::elements::Element& e, int vk, const core::InterruptCheck& check);

}  // namespace qv::input
