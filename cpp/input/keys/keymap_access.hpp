#pragma once
// The keymap as the server holds it: the keysyms of every keycode, read in
// one request, and new keysyms for some keycodes, written in one change.
// Callers hold the display lock.
#include <X11/Xlib.h>

#include <functional>
#include <vector>

#include "input/keys/virtual_keys.hpp"

namespace qv::input {

struct KeymapRows {
  unsigned first = 0;  // the lowest keycode
  // Per keycode from `first` on, its keysyms as the server lists them (0 for
  // an empty place).
  std::vector<std::vector<KeySym>> rows;

  // The distinct keysyms of `keycode`, in the order listed; none outside
  // the keymap's range.
  std::vector<KeySym> of(unsigned keycode) const;
  bool empty_at(unsigned keycode) const { return of(keycode).empty(); }

  bool operator==(const KeymapRows&) const = default;
};

KeymapRows read_keymap(Display* dpy);

struct KeycodeChange {
  unsigned keycode;
  std::vector<KeySym> syms;  // none to clear; one for both levels; two
  // Given keysyms, the keycode carries no action, whatever the compatibility
  // map binds to them, and keeps the key type it is given: written through
  // the keyboard extension, a single keycode too.
  bool bare = false;
  // It may be bare from before: where it is, it is left to the
  // compatibility map again.
  bool was_bare = false;
};

// Whether the server's compatibility map may give a key that carries the
// keysym a pointer action: the keypad's keysyms (KP_5 a click, KP_4 a move)
// act so under AccessX mouse keys, on any keycode, a lent one too.
bool pointer_keysym(KeySym ks);

// What a keycode must still hold, as read right before the write, for its
// change to go out (none: whatever it holds).
using KeycodeStands = std::function<bool(unsigned keycode, const std::vector<KeySym>& now)>;

// Sends the changes as one change of the keymap (a single keycode that is
// not bare through the core request) and waits for the server to have made
// it: core::Error where the server refused it, which leaves the keymap as it
// was. The caller then drops the mapping notices (`drop_mapping_notices`). The keymap is
// read once more right before (the read that the write of several keycodes
// makes anyway): a change whose keycode another program has given other
// keysyms since the caller's read (a VNC server its user's character) is
// left out, and its keycode returned. Another program's change in the
// moment between that read and the write is not seen.
std::vector<unsigned> write_keymap(Display* dpy, const std::vector<KeycodeChange>& changes,
                                   const KeycodeStands& stands = {});

// Our connection reads no events, so the mapping notices our own changes
// bring would only pile up in its queue.
void drop_mapping_notices(Display* dpy);

}  // namespace qv::input
