#pragma once
// Message-mode input: synthetic events sent to one X window (XSendEvent)
// instead of real input, so that neither the pointer nor the keyboard focus
// moves. Coordinates are the window's own, as the window reports events.
//
// A toolkit that reads input through XInput2 (GTK3 is one) never sees such
// core events: no client of its windows listens for them. For those
// windows the element-level operations below fall back on what AT-SPI
// offers (the element's own actions, text insertion) and raise
// core::Unsupported where it offers nothing, rather than sending events
// that nobody reads.
#include <string>
#include <string_view>
#include <utility>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"

namespace qv::input {

// A screen point in the window's coordinates. Raises core::NotFound for a
// window id of 0 and core::ElementGone for a window that no longer exists.
std::pair<int, int> window_point(desktop::WindowId w, int screen_x, int screen_y);

enum class PointerMessage { Move, Hover, Down, Up };
// "move", "hover", "down", "up"; raises core::InvalidArgument otherwise.
PointerMessage pointer_message_named(std::string_view name);

// Sends one synthetic pointer event at window point (x, y) to the deepest
// window there that a client listens on for it (the window itself or a
// child window). "down" and "up" carry `button`. False when no client of
// those windows takes the event: nothing was sent.
bool post_pointer(desktop::WindowId w, PointerMessage m, int button, int x, int y);

// One synthetic key event (a virtual key, down or up) to the window, with
// the keyboard state mask `state`. False when no client takes key events
// there.
bool post_key(desktop::WindowId w, int vk, bool down, unsigned state);

enum class ClickType { Click, DoubleClick, Down, Up };
// "click", "dblclick", "down", "up"; raises core::InvalidArgument otherwise.
ClickType click_type_named(std::string_view name);

// A whole message-mode click on element `e` of the top-level window `w`, at
// a screen point, sent to the window that shows the element (a menu's or a
// list's own window, where its program shows it in one): a move first when asked, then the button events, `hold_s` between
// down and up, `gap_s` between the two clicks of a double click. When the
// window takes no synthetic button events, a left click runs the element's
// click action (or gives it the focus when it has none: an entry), a double
// click its "activate" action (or two clicks `gap_s` apart), "down" and "up"
// its "press" and "release" actions. What has no such counterpart raises
// core::Unsupported.
void message_click(const desktop::elements::Element& e, desktop::WindowId w, int button,
                   ClickType type, int screen_x, int screen_y, bool move_first, double hold_s,
                   double gap_s, const core::InterruptCheck& check);

// A message-mode move: motion, then hover (an enter event), at a screen
// point. False when the window takes neither: nothing could be delivered.
bool message_move(desktop::WindowId w, int screen_x, int screen_y);

// Key text into element `e`, `interval_s` between characters or strokes.
// Plain characters are inserted at its caret through AT-SPI where it has
// editable text: keys would go where its toolkit sends them, through an
// input method that no switch reaches unless the window has the focus
// (key_routing.hpp). Other key text goes as synthetic key events to the
// window (held modifiers in each event's state): with the input methods
// switched to direct input where the window has the keyboard focus; else
// once its program regards none of its windows as active, raising
// core::Unsupported when it still does. A window that takes no synthetic
// key events raises core::Unsupported for such text.
void message_key_text(const desktop::elements::Element& e, desktop::WindowId w,
                      std::string_view text, double interval_s, const core::InterruptCheck& check);

}  // namespace qv::input
