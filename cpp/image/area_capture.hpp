#pragma once
// Areas of the screen, or of one window's own pixels, as 8-bit BGR of
// exactly the size asked for. What lies outside the screen (or the window)
// comes out black, so pixel (c, r) of a result always shows the point
// (left + c, top + r): positions found in a capture stay screen positions.
#include <optional>

#include "core/picture.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"

namespace qv::image {

// The screen pixels of `area`, whatever window lies on top. Raises
// core::InvalidArgument when the width or height is not positive or beyond
// what the window system can address.
core::Picture capture_screen_area(const desktop::Rect& area);

// The same on the screen that shows the element (element_screen.hpp), in
// that screen's coordinates, where the element's rectangle is. Raises
// core::Error, before anything is read, when the element's window is not
// shown (minimised, hidden, on a workspace not shown now), whose place on
// the screen shows something else.
core::Picture capture_element_screen_area(const desktop::elements::Element& e, const desktop::Rect& area);

// The element's screen area, or `part` of it (counted from the element's
// corner), read from the contents of the element's top-level window (of its
// menu's or popover's own window for a widget in one) rather than from the
// screen: windows lying on top of it do not show. Raises
// core::NotFound when the element has no top-level window, core::ElementGone
// when that window is gone, core::Error when it is not shown (unmapped: the
// window manager unmaps a minimised window and one on a workspace not
// shown now).
core::Picture capture_element_background(const desktop::elements::Element& e,
                                         const std::optional<desktop::Rect>& part);

}  // namespace qv::image
