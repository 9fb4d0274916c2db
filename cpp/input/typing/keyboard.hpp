#pragma once
// Real key input at the keyboard focus: single virtual keys and key text.
#include <optional>
#include <string_view>
#include <vector>

#include "core/interrupt.hpp"
#include "desktop/elements/key_relay.hpp"
#include "input/typing/focus_watch.hpp"
#include "input/keys/key_text.hpp"

namespace qv::input {

// One virtual key down or up. The pointer-button codes (VK_LBUTTON,
// VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1/2) press and release that button
// where the pointer is. A key the keyboard lacks is lent a spare keycode
// while it is down. `check` runs while a call waits for another script's
// turn at the keyboard or the pointer.
void press_key(int vk, const core::InterruptCheck& check);
void release_key(int vk, const core::InterruptCheck& check);
// Down and up.
void send_key(int vk, const core::InterruptCheck& check);

// Types parsed key text; `interval_s` between strokes. Modifiers a stroke
// holds are released whatever happens, and keycodes lent to characters the
// keyboard lacks are given back before it returns. `check` runs between
// strokes (Ctrl-C). Where the focus rule stays, a focus that leaves the
// window it was in stops the typing with FocusLost (focus_watch.hpp).
// With `relay`, the program that reads the keys hands them on out of their
// order (key_relay.hpp): a stroke that gives no character, which may be one
// of its shortcuts, goes out once the strokes before it are handed on, and
// the call returns once its last are.
void type_strokes(const std::vector<KeyStroke>& strokes, double interval_s,
                  const core::InterruptCheck& check, FocusRule focus = FocusRule::follow(),
                  const std::optional<desktop::elements::KeyRelay>& relay = std::nullopt);
// Parses, then types.
void type_key_text(std::string_view text, double interval_s, const core::InterruptCheck& check);

}  // namespace qv::input
