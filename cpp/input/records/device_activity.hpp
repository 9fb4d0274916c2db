#pragma once
// The X server's input devices as the X Input extension lists them. XTest's
// input goes through devices of its own, a keyboard and a pointer beside the
// user's, whose keys and buttons the server keeps apart from the user's
// devices' (the core keyboard and pointer merge them all): so what was left
// down through XTest can be told from what the user holds, and input from
// the user's own devices from the input that XTest made. The caller holds
// the display lock.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::input {

// Keys (by keycode) and buttons (by physical button) that the XTest devices
// of this connection's input hold down; none when the server has no X Input
// extension or no XTest devices to ask.
struct XTestHeld {
  std::bitset<256> keys, buttons;
  bool any() const { return keys.any() || buttons.any(); }
  bool operator==(const XTestHeld&) const = default;
};
std::optional<XTestHeld> xtest_held(Display* dpy);

// XTest's pointer device of this connection's master, opened (its button
// events may carry the place they happen at); none where the server has no
// X Input extension or no XTest devices.
XDevice* xtest_pointer_device(Display* dpy);

// The user's keyboards (the slave keyboards of this connection's master
// that are not XTest's: a laptop's, a USB one, the device a VNC server such
// as Xvnc types its viewers' keys on) and the keys each holds down. The core
// keyboard shows a key down while one of its keyboards holds it, and up once
// one of them lets it go. None where they cannot be asked. One round trip a
// keyboard.
struct KeyboardKeys {
  XDevice* device = nullptr;
  std::bitset<256> keys;
};
std::vector<KeyboardKeys> user_keyboard_keys(Display* dpy);

// The server's time (of its events), in milliseconds; none without the
// SYNC extension's SERVERTIME counter.
std::optional<std::uint32_t> server_time(Display* dpy);

// Whether any input device but XTest's gave input after the server time
// `since` (a key, a button, a move: the user's own keyboard or mouse); none
// when the server cannot tell (no per-device idle counters).
std::optional<bool> user_input_since(Display* dpy, std::uint32_t since);

}  // namespace qv::input
