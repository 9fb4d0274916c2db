#pragma once
// Real input through the XTest extension on the engine's display connection:
// the server treats these events as coming from the keyboard and the mouse.
// Every function takes the display lock for itself and flushes, so that
// callers can sleep between events without holding it.
//
// The server keeps a key or button that XTest pressed down after the client
// that pressed it has gone, for every program and the user's own devices.
// So every key and button that the process presses here and has not released
// yet, in a call or left down on purpose between calls, is released before
// the process ends: at its exit, and on SIGTERM, SIGINT or SIGHUP left to
// their default action (core::UndoBeforeEnd). From then on nothing more goes
// down (core::Interrupted). Only SIGKILL, or a crash, leaves them down.
#include <bitset>
#include <utility>
#include <cstdint>
#include <optional>
#include <vector>

#include "input/keys/accessx.hpp"
#include "input/keys/modifier_keys.hpp"

namespace qv::input::xtest {

// Raise core::Unsupported when the display has no XTest extension, and
// core::Interrupted for a press once the process is ending.
//
// Key events go out as the keyboard's AccessX controls `ax` (read by the
// caller at the start of its call) let them through: a key pressed again
// waits past the bounce-keys delay since this process let it go, and a press
// is held until the server has taken it, past the slow-keys delay. Under
// either control a press the server has not taken within 5 s (past that
// delay) is let go again and raises core::Error naming them: never a key
// reported typed that did not arrive.
void key(unsigned keycode, bool down, const AccessX& ax = {});
// One keystroke whose presses wait for nothing (no AccessX pacing):
// `modifiers` pressed in order, the key pressed and released, the modifiers
// released, last first; with `latch` (sticky keys) each modifier is pressed
// and let go before the key instead, and latches onto it. The keyboard is the
// display's: the server drops a press of a keycode that XTest already holds
// down, so another typist's press of the same key between ours and its
// release would be lost, and its key pressed under our modifiers would change.
// So the stroke goes out whole, in one write, with the server grabbed around
// it: no other client's key lands inside it, and the grab never waits on
// this process (stopped or descheduled mid-stroke, it has sent it all).
//
// Modifier keys (`mods`) that other clients hold down (a person holding
// Shift at a VNC viewer, xdotool's keydown) are set aside for the stroke
// and pressed again inside the same write (others_modifiers.hpp), and a
// modifier that the process holds across calls (hold()) stays down. Raises
// core::Error naming another's key where it cannot be set aside (under
// sticky keys), with nothing sent, and WentOutUnder where the previous
// stroke's key went out under a modifier or group shift that it did not ask
// for (one pressed in the moment before it, say). Raises
// KeyboardGrabbed (keyboard_grabbed.hpp), with nothing sent, where another
// client holds the keyboard grabbed, and where one took it as the previous
// stroke went out. One round trip before the write, none with `read_ahead`
// (the keys read by read_keys_ahead for this stroke). With `keep`, another
// stroke follows at once, and the keys set aside on the user's own keyboards
// stay let go until give_back() or settle(). With `into_element` (keys
// typed into an element), the focused program's grab for a popup on top
// raises OwnPopupGrab (keyboard_grabbed.hpp), with nothing sent.
void stroke(const std::vector<unsigned>& modifiers, unsigned keycode, bool latch, const ModifierKeys& mods,
            bool read_ahead = false, bool keep = false, bool into_element = false);
// The same, and a look at the X input focus that the stroke's key events
// went to, the last request inside its grab, which stroke_focus() takes:
// nothing is waited for.
void stroke_at_focus(const std::vector<unsigned>& modifiers, unsigned keycode, bool latch,
                     const ModifierKeys& mods, bool read_ahead = false, bool keep = false,
                     bool into_element = false);
// The input focus (None, PointerRoot or a window) that the keys of the last
// stroke_at_focus went to; none where no look is due. Its answer comes in
// with the next round trip of the connection (the look at the focus before
// the next stroke, the call's last sync); taken before that, it costs one.
std::optional<unsigned long> stroke_focus();
// Whether stroke_focus() would wait for nothing: no look is due, or its
// answer has come in (what the connection holds is read, nothing waited for).
bool stroke_focus_in();
// Sends the read of the keys down that the next stroke takes with
// `read_ahead` (others_modifiers.hpp): right before a round trip that
// precedes the stroke anyway, and with nothing waited for between them.
void read_keys_ahead();
// A key held down across strokes or calls (a modifier of a stroke pressed
// key by key, PressKey and ReleaseKey): as key(), but a key that another
// client holds down already is borrowed rather than pressed, since the server
// would drop the press and the release would end the other's hold; its
// release then sends nothing, as does the release of a key the process does
// not hold. While borrowed it counts as the process's own for strokes.
void hold(unsigned keycode, bool down, const AccessX& ax = {});
// After a typing call's last stroke: the look at the keys inside it settled
// (others_modifiers.hpp), and what its strokes kept let go given back;
// raises as stroke() does.
void settle();
// Before a pause or a wait within a typing call: the keys that strokes kept
// let go given back (others_modifiers.hpp).
void give_back();
// Raises core::Error naming the modifier keys that other clients hold down
// beyond `own_mask` (the modifiers a stroke holds itself): strokes whose
// presses the AccessX controls `ax` pace are pressed key by key, and a key
// let go and pressed again there would be dropped (bounce keys) or come late
// (slow keys). One round trip. `into_element` as for stroke().
void refuse_others_modifiers(const ModifierKeys& mods, unsigned own_mask, const AccessX& ax,
                             bool into_element = false);
// A physical button; false when XTest's pointer has no such button (the
// server refused it and nothing happened). Waits for the server's answer.
[[nodiscard]] bool button(int button, bool down);
void motion(int x, int y);  // screen coordinates

// One event of a pointer burst: a move to (x, y) of the screen the pointer
// is on, a warp there on the display's screen `screen`, a physical button
// down or up, or a read of the pointer as the events before it left it.
// A button `placed` goes down or up at (x, y) of the screen the pointer is
// on: the move there and the button are one event of XTest's pointer device,
// which the server takes whole, so no input of its own devices (a person's
// at a VNC viewer of Xvnc) comes between them. A read in `window` (the root
// for 0) gives the pointer's place there and the child of it that holds it.
struct PointerInput {
  enum class Kind { move, down, up, read, warp };
  Kind kind = Kind::move;
  int x = 0, y = 0;
  unsigned button = 0;
  bool placed = false;
  unsigned long window = 0;
  int screen = 0;
};
// The pointer as a read found it: its root window, its place there and its
// state's button and modifier bits; the child of the window read in that
// holds it, and its place in that window (`in_window` where the window is on
// the pointer's screen and still there).
struct PointerSeen {
  unsigned long root = 0;
  int x = 0, y = 0;
  unsigned buttons = 0;
  unsigned long child = 0;
  bool in_window = false;
  int window_x = 0, window_y = 0;
};
struct PointerBurst {
  std::vector<PointerSeen> reads;  // one for each read, in order
  // The server refused a button that XTest's pointer lacks.
  bool refused = false;
};
// The pointer is the display's, shared with a person (through a VNC server,
// or at the machine) and other robots: another client's move between our
// move and our press sends the press to its point, and its press and release
// of a button we hold end ours. So the events of a burst go out whole, in
// one write with the server grabbed around them, as a keystroke does, and
// its reads show the pointer as nobody but the burst had it, each read
// taken as it comes (one round trip for all). A button the burst leaves
// down is noted (and recorded) before it goes out, one it lets go after.
// Without `grabbed`, the same write goes out without the grab: a look that
// must not hold up another client's answer to it (a window manager letting
// a frozen pointer go).
PointerBurst pointer_burst(const std::vector<PointerInput>& inputs, bool grabbed = true);
// The physical buttons this process holds down through XTest.
std::bitset<256> held_buttons();
// To (x, y) of the display's screen `screen`: XTest moves the pointer only
// on the screen it is on, a warp takes it to another.
void warp(int screen, int x, int y);
// Whether another client or device moves the pointer these days: it lies
// at `now`, away from the point this process last sent it to (by a move, a
// burst's or a warp), or did so at such a look within the last two seconds.
// True before the process's first move, which nothing tells of.
bool others_move_pointer(std::pair<int, int> now);
// Waits until the server has handled every event sent so far.
void sync();
// How many key presses the process has sent so far (an application reads
// them in order, key_reader.hpp).
std::uint64_t key_presses();

// Keys held (hold()) for the length of a scope: whatever happens inside it,
// each is released when the scope ends, the last pressed first.
class HeldKeys {
 public:
  explicit HeldKeys(const AccessX& ax = {}) : ax_(ax) {}
  ~HeldKeys();
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;
  void press(unsigned keycode);
  void release_all();

 private:
  AccessX ax_;
  std::vector<unsigned> held_;
};

}  // namespace qv::input::xtest
