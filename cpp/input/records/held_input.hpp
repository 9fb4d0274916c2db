#pragma once
// Keys and buttons held down through XTest, and who holds them. The server
// keeps a key or button that XTest pressed down after the process that
// pressed it has gone: a script killed by SIGKILL between a "down" and its
// "up" leaves Shift down for every later script and for the user's own
// typing. So every process records on the records root (QV_INPUT_HOLDERS)
// what it holds down, under a holder of its own (lender.hpp), and a typing
// or pointer call lets go of what a holder that has gone recorded, before it
// starts. Nothing else is let go: what another program holds through XTest
// (xdotool, a VNC server's user holding a key or dragging) is its own, and
// so is what a live process of the package holds; what the user holds on
// their own keyboard and mouse is on other devices.
//
// The record is a list of entries, each a holder and what it held then,
// sealed (record_seal.hpp); a holder's last entry tells what it holds. A
// process appends an entry whenever that changes: one request, which no
// other client's change can tear, and which waits for nothing. The list is
// written anew, with only the last entries of live holders that hold
// something, under the package's cross-process lock (cross_process_lock.hpp)
// and never with the server grabbed: when a holder that has gone held
// something, when the list is not in the shape written (another client wrote
// over it, which also refuses appends) or lacks the process's own last entry,
// and once it has grown by a few dozen entries (where another process holds
// the lock then, the process appends and waits for nothing). The list is
// taken off the root as it is read, and the entries kept are put back before
// whatever was appended meanwhile, so no append is lost. Entries of another
// records key are that key's processes' to act on: kept as they are, and
// what a live holder of theirs names is not let go.
#include <X11/Xlib.h>

#include <bitset>

#include "core/interrupt.hpp"
#include "desktop/x11/cross_process_lock.hpp"

namespace qv::input {

// What this process holds down through XTest: keycodes and physical
// buttons, noted before a press goes out and after its release, so that the
// record never names less than the server holds for the process. The caller
// holds the display lock of `dpy`, the engine's connection, and no server
// grab. `ending`: the process is ending and waits for nothing.
void record_held(Display* dpy, const std::bitset<256>& keys, const std::bitset<256>& buttons,
                 bool ending = false);

// Before a typing or pointer call: lets go of the keys and buttons that
// holders which have gone recorded, as far as the XTest devices still hold
// them and no live holder records them too. Takes the display lock itself;
// one round trip when nothing is to be done. `check` runs while another
// script holds the records. `use`: what the call takes the scripts' turn
// for, which its refusal names (a pointer call's mends the records too).
void let_go_of_strays(const core::InterruptCheck& check,
                      desktop::x11::LockUse use = desktop::x11::LockUse::records);

}  // namespace qv::input
