#include "input/landing/element_input.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/element_reach.hpp"
#include "desktop/elements/element_screen.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/patterns.hpp"
#include "desktop/x11/window_words.hpp"
#include "input/landing/element_focus.hpp"
#include "input/landing/opened_popups.hpp"
#include "input/landing/own_text_clearing.hpp"
#include "input/landing/point_landing.hpp"
#include "input/landing/scroll_into_view.hpp"
#include "input/landing/text_insertion.hpp"
#include "input/landing/value_input.hpp"
#include "input/landing/value_landing.hpp"
#include "input/pointer/others_buttons.hpp"
#include "input/pointer/pointer.hpp"
#include "input/pointer/pointer_turn.hpp"
#include "input/typing/keyboard.hpp"

namespace qv::input {

namespace {

constexpr int kDelete = 0x2E;  // VK_DELETE

bool is_widget(const desktop::elements::Element& e) {
  return e.kind() == desktop::elements::Element::Kind::Accessible;
}

// The role that this engine call read of `e`, for the next one of its
// command.
std::optional<int> role_read_of(const desktop::elements::Element& e) {
  return is_widget(e) ? desktop::elements::role_read(e.accessible()->get()) : std::nullopt;
}

AimedPoint aim(const desktop::elements::Element& e, const Aim& at, const core::InterruptCheck& check) {
  // An item of a closed menu is refused before a wheel turns over the
  // window where it showed last.
  require_open_menu(e, check);
  // The element's own screen, which need not be the one the pointer is on.
  const desktop::elements::ElementScreen screen = desktop::elements::screen_of(e);
  // An element scrolled out of its view is brought into it first; one that
  // shows is left where it is.
  const InView in = bring_into_view(e, at, screen, check);
  const desktop::Rect& r = in.rect;
  // The rectangle of an element that its toolkit places nowhere (a hidden
  // one): its corner is no place of its own.
  if (r == desktop::Rect{}) {
    throw core::InvalidArgument(desktop::elements::element_words(e) +
                                " is placed nowhere on the screen (its rectangle is 0, 0, 0x0), "
                                "and the pointer goes to no pixel in its place");
  }
  // A row that its list does not show where its toolkit says: a press
  // there would reach whatever row the list shows there now.
  if (in.elsewhere) {
    const auto& items = in.views.views[*in.views.items].element;
    throw core::InvalidArgument(aimed_subject(e, r) + ": its view " +
                                desktop::elements::element_words(items) +
                                " does not show it there (its toolkit keeps the place of a row "
                                "that it no longer lays out), and the wheel did not bring it into "
                                "view: the pointer goes to no other item in its place");
  }
  const auto [x, y] = aimed_point(in, at);
  if (!on_screen(x, y, screen.area)) throw_off_screen(x, y, screen.area, aimed_subject(e, r));
  // A point that a view leaves out shows whatever lies beside the view.
  if (const auto view = desktop::elements::view_leaving_out(in.views, x, y)) {
    throw core::InvalidArgument(
        aimed_subject(e, r) + ": the point (" + std::to_string(x) + ", " + std::to_string(y) +
        ") lies outside what its view " + desktop::elements::element_words(view->element) +
        " shows " + desktop::x11::rect_words(view->area) +
        ", and the pointer goes to no other element in its place");
  }
  // On the X server of a Wayland session X's stacking is not the screen's.
  desktop::elements::require_pointer_lands(e, x, y);
  require_landing(e, r, screen.number, x, y);
  return {{x, y}, screen.number, r, role_read_of(e)};
}

// The pointer moved to the aimed point, and what a press there is aimed at
// once it has come.
PressAim arrive(const desktop::elements::Element& e, const AimedPoint& aimed, bool smooth,
                const core::InterruptCheck& check, PointerTurn* turn = nullptr) {
  const auto [px, py] = aimed.point;
  move_to_on_screen(aimed.screen, px, py, smooth, 1.0, check, turn);
  // A tooltip over the point goes once the pointer is there, and the screen
  // saver with its first move: what the pointer reaches now is what a press
  // there would.
  return await_landing(e, aimed.rect, aimed.screen, px, py, {}, check);
}

// The edit made through AT-SPI; false when the toolkit answered yes and the
// text stayed as it was.
bool inserted_in_place(const desktop::elements::Element& e, const TextEdit& edit, bool after_text,
                       double interval_s, const core::InterruptCheck& check) {
  const std::string before = desktop::elements::value(e);
  if (edit.clear) desktop::elements::set_value(e, "");
  insert_characters(e, edit.chars, after_text ? InsertAt::End : InsertAt::Caret, interval_s, check);
  // An edit that leaves the text as it was shows nothing either way.
  if (edit.clear ? core::encode_utf8(edit.chars) == before : edit.chars.empty()) return true;
  const size_t length = edit.chars.size() + (edit.clear ? 0 : core::decode_utf8_lenient(before).size());
  return !ignored_change(e, before, length, check);
}

}  // namespace

std::pair<int, int> aim_into(const desktop::elements::Element& e, std::optional<int> x,
                             std::optional<int> y, double ratio_x, double ratio_y,
                             const core::InterruptCheck& check) {
  return aim(e, Aim{x, y, ratio_x, ratio_y}, check).point;
}

AimedPoint aim_at(const desktop::elements::Element& e, std::optional<int> x, std::optional<int> y,
                  double ratio_x, double ratio_y, const core::InterruptCheck& check) {
  return aim(e, Aim{x, y, ratio_x, ratio_y}, check);
}

std::pair<int, int> move_into(const desktop::elements::Element& e, std::optional<int> x,
                              std::optional<int> y, double ratio_x, double ratio_y, bool smooth,
                              const core::InterruptCheck& check) {
  const AimedPoint aimed = aim(e, Aim{x, y, ratio_x, ratio_y}, check);
  arrive(e, aimed, smooth, check);
  return aimed.point;
}

namespace {

// Moves there and clicks, once the caller has looked at who holds the
// pointer grabbed: pressed at the point itself, on its screen, whoever
// moved the pointer since; one that went to another window than the
// element's counts as not done.
std::pair<int, int> press_aimed(const desktop::elements::Element& e, const AimedPoint& aimed,
                                int button, int clicks, bool smooth,
                                const core::InterruptCheck& check, double hold_s, double gap_s,
                                const std::optional<ItemMark>& mark = std::nullopt) {
  // The move there and the click in one turn at the pointer.
  PointerTurn turn;
  const PressAim landing = arrive(e, aimed, smooth, check, &turn);
  if (mark) require_item_in_place(e, *mark);
  clicks_at(button, aimed.point, clicks, hold_s, gap_s, check, landing);
  return aimed.point;
}

}  // namespace

std::pair<int, int> click_element(const desktop::elements::Element& e, int button, int clicks,
                                  std::optional<int> x, std::optional<int> y, double ratio_x,
                                  double ratio_y, bool smooth, const core::InterruptCheck& check,
                                  double hold_s, double gap_s) {
  (void)wait_for_others_buttons(check);
  // Before the pointer moves: a move over a menu bar whose menu is open
  // switches menus, and a refused call leaves the program as it was.
  const auto own_popup = require_free_pointer_for(e, check);
  const AimedPoint aimed = aim(e, Aim{x, y, ratio_x, ratio_y}, check);
  if (own_popup) close_popups_beside(e, *own_popup, aimed.screen, aimed.point, check);
  return press_aimed(e, aimed, button, clicks, smooth, check, hold_s, gap_s);
}

std::pair<int, int> click_aimed(const desktop::elements::Element& e, const AimedPoint& aimed,
                                int button, int clicks, bool smooth,
                                const core::InterruptCheck& check, double hold_s, double gap_s,
                                const std::optional<ItemMark>& mark) {
  if (aimed.role && is_widget(e)) desktop::elements::keep_role_read(e.accessible()->get(), *aimed.role);
  (void)wait_for_others_buttons(check);
  if (const auto own_popup = require_free_pointer_for(e, check)) {
    close_popups_beside(e, *own_popup, aimed.screen, aimed.point, check);
  }
  return press_aimed(e, aimed, button, clicks, smooth, check, hold_s, gap_s, mark);
}

void type_into(const desktop::elements::Element& element, std::string_view text, double interval_s,
               const core::InterruptCheck& check, const TypingOptions& options) {
  // Bad text fails before the focus moves.
  std::vector<KeyStroke> strokes = parse_key_text(text);
  const desktop::elements::Element e = keyboard_target(element);
  // A part whose text cannot be cleared alone is refused before the focus
  // moves.
  const ClearingWay clearing = options.clear_text ? clearing_way(e) : ClearingWay::SelectAll;
  // Message mode, where keys would not reach the element: plain characters
  // go in through AT-SPI. False where they cannot, and the refusal stands;
  // true where they went in, or where the toolkit changed nothing and keys
  // go into `window` after all (`typing`).
  desktop::WindowId window = 0;
  bool typing = true;
  auto insert_instead = [&] {
    if (!options.insert_when_refused) return false;
    std::optional<TextEdit> edit = text_edit_of(strokes);
    if (!edit || !has_editable_text(e)) return false;
    if (options.clear_text) edit->clear = true;
    typing = !inserted_in_place(e, *edit, options.after_text, interval_s, check);
    // Gecko answers yes to insertions into a page's field and changes
    // nothing: the keys go in once the field has the focus.
    if (typing) {
      window = focus_to_type_instead(e, "its toolkit answered yes to the inserted text and changed nothing", 1,
                                     check);
    }
    return true;
  };
  auto type_keys = [&] {
    std::vector<KeyStroke> typed;
    if (options.clear_text) typed = clear_own_text(e, clearing, window, kDelete, check);
    typed.insert(typed.end(), strokes.begin(), strokes.end());
    if (options.after_text) caret_after_text(e, SelectedText::Keep);
    type_strokes(typed, interval_s, check, keys_into(e, window), desktop::elements::KeyRelay::of(e));
  };
  try {
    window = focus_element(e, check);
  } catch (const FocusRefused&) {
    if (!insert_instead()) throw;
  }
  if (!typing) return;
  try {
    type_keys();
  } catch (const OwnPopupRefused&) {
    // The element kept the focus under its program's open menu (LibreOffice
    // does), and nothing was typed: as where it refused the focus for it.
    if (!insert_instead()) throw;
    if (typing) type_keys();
  }
}

void send_key_into(const desktop::elements::Element& e, int vk, const core::InterruptCheck& check) {
  require_virtual_key(vk);
  const desktop::elements::Element target = keyboard_target(e);
  const desktop::WindowId window = focus_element(target, check);
  // Watched as typed text is: a window that takes the focus after the
  // element took it gets the key, and the call must not say it went in.
  type_strokes({{KeyStroke::Kind::Key, 0, vk, {}}}, 0, check, keys_into(target, window),
               desktop::elements::KeyRelay::of(target));
}

}  // namespace qv::input
