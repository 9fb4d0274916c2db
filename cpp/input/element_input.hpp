#pragma once
// Input aimed at desktop elements: a point inside an element's rectangle,
// and the keyboard focus on an element.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"

namespace qv::input {

// Moves the pointer to a point inside the element (see inner_point) and
// answers that screen point.
std::pair<int, int> move_into(const desktop::elements::Element& e, std::optional<int> x,
                              std::optional<int> y, double ratio_x, double ratio_y, bool smooth,
                              const core::InterruptCheck& check);

// Moves there, then clicks `clicks` (1 or 2) times with the button.
std::pair<int, int> click_element(const desktop::elements::Element& e, int button, int clicks,
                                  std::optional<int> x, std::optional<int> y, double ratio_x,
                                  double ratio_y, bool smooth, const core::InterruptCheck& check);

// A widget whose toolkit said no to the focus request, and did not get the
// focus otherwise: GTK 4 refuses every request from assistive tools.
class FocusRefused : public core::Unsupported {
 public:
  explicit FocusRefused(const desktop::elements::Element& e);
};

// Gives the element the keyboard focus: its window is activated when it is
// not the active one, then a widget that does not have the focus yet takes
// it through AT-SPI; a text field that selected its whole text on taking it
// is left with the caret after the text instead, so typing adds to the text.
// Raises FocusRefused, core::Unsupported for the desktop root and for a
// widget that cannot take the focus, core::ElementGone for a vanished one.
void focus_element(const desktop::elements::Element& e);

struct TypingOptions {
  // The caret goes after the element's text first: typing adds to the text.
  bool after_text = false;
  // Message mode: an element with editable text that refuses the focus takes
  // plain characters through AT-SPI instead (text_insertion.hpp), "{Ctrl}a"
  // then Delete or Backspace emptying it.
  bool insert_when_refused = false;
};

// Focuses the element, then types key text / presses one virtual key.
void type_into(const desktop::elements::Element& e, std::string_view text, double interval_s,
               const core::InterruptCheck& check, const TypingOptions& options = {});
void send_key_into(const desktop::elements::Element& e, int vk);

}  // namespace qv::input
