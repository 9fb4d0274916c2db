#include "input/element_input.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/element_reach.hpp"
#include "desktop/elements/element_screen.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/patterns.hpp"
#include "input/element_focus.hpp"
#include "input/keyboard.hpp"
#include "input/pointer.hpp"
#include "input/scroll_into_view.hpp"
#include "input/text_insertion.hpp"

namespace qv::input {

std::pair<int, int> move_into(const desktop::elements::Element& e, std::optional<int> x,
                              std::optional<int> y, double ratio_x, double ratio_y, bool smooth,
                              const core::InterruptCheck& check) {
  // The element's own screen, which need not be the one the pointer is on.
  const desktop::elements::ElementScreen screen = desktop::elements::screen_of(e);
  // An element scrolled out of its view is brought into it first; one on
  // the screen is left where it is.
  const desktop::Rect r = bring_into_view(e, Aim{x, y, ratio_x, ratio_y}, screen, check);
  // The rectangle of an element that its toolkit places nowhere (a hidden
  // one): its corner is no place of its own.
  if (r == desktop::Rect{}) {
    throw core::InvalidArgument(desktop::elements::element_words(e) +
                                " is placed nowhere on the screen (its rectangle is 0, 0, 0x0), "
                                "and the pointer goes to no pixel in its place");
  }
  const auto point = inner_point(r, x, y, ratio_x, ratio_y);
  if (!on_screen(point.first, point.second, screen.area)) {
    throw_off_screen(point.first, point.second, screen.area,
                     desktop::elements::element_words(e) + ", whose rectangle is (" +
                         std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
                         std::to_string(r.width) + "x" + std::to_string(r.height) + ")");
  }
  desktop::elements::require_pointer_lands(e, point.first, point.second);
  move_to_on_screen(screen.number, point.first, point.second, smooth, 1.0, check);
  return point;
}

std::pair<int, int> click_element(const desktop::elements::Element& e, int button, int clicks,
                                  std::optional<int> x, std::optional<int> y, double ratio_x,
                                  double ratio_y, bool smooth, const core::InterruptCheck& check) {
  const auto point = move_into(e, x, y, ratio_x, ratio_y, smooth, check);
  if (clicks == 2) {
    double_click_here(button, 0, 0, check);
  } else {
    click_here(button);
  }
  return point;
}

void type_into(const desktop::elements::Element& e, std::string_view text, double interval_s,
               const core::InterruptCheck& check, const TypingOptions& options) {
  // Bad text fails before the focus moves.
  const std::vector<KeyStroke> strokes = parse_key_text(text);
  try {
    focus_element(e);
  } catch (const FocusRefused&) {
    if (!options.insert_when_refused) throw;
    const std::optional<TextEdit> edit = text_edit_of(strokes);
    if (!edit || !has_editable_text(e)) throw;
    if (edit->clear) desktop::elements::set_value(e, "");
    insert_characters(e, edit->chars, options.after_text ? InsertAt::End : InsertAt::Caret,
                      interval_s, check);
    return;
  }
  if (options.after_text) caret_after_text(e, false);
  type_strokes(strokes, interval_s, check);
}

void send_key_into(const desktop::elements::Element& e, int vk) {
  require_virtual_key(vk);
  focus_element(e);
  send_key(vk);
}

}  // namespace qv::input
