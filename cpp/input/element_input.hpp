#pragma once
// Input aimed at desktop elements: a point inside an element's rectangle,
// and the keyboard focus on an element.
#include <optional>
#include <string_view>
#include <utility>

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

// Gives the element the keyboard focus: its window is activated when it is
// not the active one, then a widget takes the focus through AT-SPI. Raises
// core::Unsupported for the desktop root and for a widget that cannot take
// the focus, core::ElementGone for a vanished one.
void focus_element(const desktop::elements::Element& e);

// Focuses the element, then types key text / presses one virtual key.
void type_into(const desktop::elements::Element& e, std::string_view text, double interval_s,
               const core::InterruptCheck& check);
void send_key_into(const desktop::elements::Element& e, int vk);

}  // namespace qv::input
