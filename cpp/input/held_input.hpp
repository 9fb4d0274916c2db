#pragma once
// Keys and buttons held down through XTest, and who holds them. The server
// keeps a key or button that XTest pressed down after the process that
// pressed it has gone: a script killed by SIGKILL between a "down" and its
// "up" leaves Shift down for every later script and for the user's own
// typing. So every process records what it holds down on a holder of its
// own (lender.hpp), listed on the root window (QV_INPUT_HOLDERS), and a
// typing or pointer call lets go of what the XTest devices hold and no live
// holder does before it starts. What the user holds on their own keyboard
// and mouse is held on other devices, and left alone.
#include <X11/Xlib.h>

#include <bitset>

namespace qv::input {

// What this process holds down through XTest: keycodes and physical
// buttons. Noted before a press goes out and after its release, so that the
// record always names at least what the server holds for the process. The
// caller holds the display lock of `dpy`, the engine's connection; nothing
// is waited for.
void record_held(Display* dpy, const std::bitset<256>& keys, const std::bitset<256>& buttons);

// Before a typing or pointer call: lets go of every key and button that the
// XTest devices hold down and no live holder records (left by a process that
// has gone). Takes the display lock itself, and the cross-process lock
// only when something is held that this process did not press.
void let_go_of_strays();

}  // namespace qv::input
