#pragma once
// Waiting for the window manager to catch up with what the server has sent
// it. A window manager reloads its keyboard on every keymap change, and one
// that takes clicks through a synchronous grab (to focus the window clicked)
// holds every click until it gets to it: a script that clicks right after
// typing on lent keycodes would find its click held back.

namespace qv::input {

// Asks the window manager something it answers in the order of its event
// queue (the frame extents of a window of our own) and waits up to
// `timeout_s` for the answer. False when there is no live window manager
// (one whose check window is there and names itself) that answers such
// requests, or no answer came in time.
bool window_manager_caught_up(double timeout_s);

}  // namespace qv::input
