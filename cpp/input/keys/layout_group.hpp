#pragma once
// The layout group that a person chooses while a typing call types. Keys are
// looked up in the keyboard's first group, which the call locks
// (typing_keyboard.hpp); a person who switches the layout meanwhile (their
// chord, a click on a layout indicator) would have the rest of the text
// arrive in the other layout. So each keystroke locks the first group again
// inside its own write, right after a look at the group as it found it
// there: another group there is the person's choice, which the call gives
// back at its end as the group they chose last. The look's answer comes in
// with the look at the keys (others_modifiers.hpp), in a round trip that goes
// out anyway.
//
// Every function here is called with the display lock of `dpy`, the
// engine's connection, held.
#include <X11/Xlib.h>

#include <cstddef>
#include <optional>

namespace qv::input {

// What queue_group_lock() and queue_group_relock() queue together, in bytes.
size_t group_lock_bytes();
// Inside a stroke's grab, before its keys: the look at the group, then the
// first group locked again (a request that changes nothing where it is).
void queue_group_lock(Display* dpy);
// Inside a stroke's grab, after its own modifiers are up: the first group
// locked again, without a look.
void queue_group_relock(Display* dpy);
// Takes the last stroke's look where its answer is due, noting a group
// other than the first as the person's choice.
void take_group_look(Display* dpy);
// At a typing call's start: no choice seen yet.
void forget_chosen_group();
// The group the person chose last since, as the looks saw it.
std::optional<unsigned> chosen_group();

}  // namespace qv::input
