#pragma once
// Buttons that someone else holds down: a person dragging through a VNC
// server (which presses through XTest's device, as we do) or on their own
// mouse, another robot in the middle of its click. The server keeps one
// state per button and device: a press of ours while theirs is down would
// be dropped, our move would carry their drag to our point, and our release
// would end it there.
#include "core/interrupt.hpp"
#include "input/pointer/pointer_buttons.hpp"
#include "input/pointer/pointer_turn.hpp"

namespace qv::input {

// How long a press waits for the buttons of others to come up.
inline constexpr double kOthersButtonsSeconds = 5.0;

// The state bits of the buttons this process holds down, as the pointer map
// makes them.
unsigned own_button_bits();

// Waits, looking every 10 ms (`check` between looks), until no pointer
// button is down but those this process holds, and answers the pointer as
// it was then. core::Error naming the buttons, with nothing pressed, when
// they are still down after kOthersButtonsSeconds. With `turn`, the first
// look takes it (in its own round trip), so that no other script of the
// package presses between the look and the press that follows it.
PointerState wait_for_others_buttons(const core::InterruptCheck& check, PointerTurn* turn = nullptr);

// The error for a press that went out while others held the buttons `bits`
// down (they pressed between the wait above and the press): it may have
// ended what they hold.
[[noreturn]] void throw_pressed_over_others(unsigned bits);

}  // namespace qv::input
