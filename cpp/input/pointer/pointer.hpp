#pragma once
// Real pointer input: moves, buttons and the wheel through XTest, and what
// the screen and the pointer look like.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "input/pointer/pointer_buttons.hpp"
#include "input/pointer/pointer_turn.hpp"

namespace qv::input {

// X pointer buttons: 6 and 7 turn the wheel sideways, as GTK, Qt,
// LibreOffice and Chromium take them.
inline constexpr int kLeft = 1, kMiddle = 2, kRight = 3, kWheelUp = 4, kWheelDown = 5,
                     kWheelLeft = 6, kWheelRight = 7;

// "left", "middle", "right" to 1, 2, 3; raises core::InvalidArgument.
int button_named(std::string_view name);

// Where the pointer is, on the screen it is on.
std::pair<int, int> cursor_pos();

// A point given without a screen lies on the screen the pointer is on (the
// display's only one, mostly). X takes the pointer from a point off that
// screen to another pixel (the nearest edge, or a coordinate cut to 16
// bits), so every command below that aims at a point raises
// core::InvalidArgument for one off the screen, before it moves or presses
// anything.
bool on_screen(int x, int y, const desktop::Rect& screen);
// The error for a point off `screen` (a screen at 0,0), opened by `subject`
// where the point belongs to something ("" for a point on its own).
[[noreturn]] void throw_off_screen(int x, int y, const desktop::Rect& screen,
                                   const std::string& subject);

// Moves the pointer to a screen point: at once, or gliding there in small
// steps (`speed` 1 is the usual pace, 2 twice as fast, never slower than
// one second for the whole way at speed 1; 0 or less jumps).
void move_to(int x, int y, bool smooth, double speed, const core::InterruptCheck& check);
// The same on the display's screen `screen` (x11/screens.hpp), which the
// caller has checked the point against; at once when the pointer is on
// another screen. With `turn`, the scripts' turn at the pointer that the move
// takes is the caller's, held beyond it (for the click that follows).
void move_to_on_screen(int screen, int x, int y, bool smooth, double speed,
                       const core::InterruptCheck& check, PointerTurn* turn = nullptr);

// Every button below is the button a program receives, whatever the
// display's pointer map (input/pointer/pointer_buttons.hpp), and every button event
// returns once the server has delivered it: a window manager can hold clicks
// back for a while, and what a script does next must come after them.
// core::Error when one is still held after a few seconds. A press that went
// out is released again whenever the call fails after it, and before a
// SIGTERM, SIGINT or SIGHUP left to its default action ends the process (a
// drag stops short for it); only a press asked for on its own (button_event,
// mouse_event without the matching up) stays down.
//
// The pointer is shared with a person and with other robots
// (pointer_buttons.hpp): a press waits for the buttons that others hold
// (core::Error after a few seconds), a click goes out whole with the move to
// its point, and a call whose pointer another client or device moved, within
// a click or while the call has it somewhere (a button held, between the
// clicks of a double click, between notches), raises core::Error: what it
// did counts as not done.
// `check` runs in each call's waits: for another script's turn at the
// pointer, for buttons that others hold, for the gaps the call was given.
void button_event(int button, bool down, const core::InterruptCheck& check);
// Down and up where the pointer is.
void click_here(int button, const core::InterruptCheck& check);
// Moves there at once, then clicks.
void click_at(int button, int x, int y, const core::InterruptCheck& check);
// Two clicks at `at` (where the pointer is for none), close enough to count
// as one double click: each press held `hold_s`, `gap_s` between the two
// clicks (0 and 0: at once, in one write).
void double_click_at(int button, PointAt at, double hold_s, double gap_s,
                     const core::InterruptCheck& check);
// `clicks` clicks at `at` as double_click_at makes two, without the look at
// another program's grab of the pointer: for a press aimed at an element,
// whose caller looked before the pointer went there
// (point_landing.hpp: require_free_pointer_for), aimed as `aim` says.
void clicks_at(int button, PointAt at, int clicks, double hold_s, double gap_s,
               const core::InterruptCheck& check, const PressAim& aim = {});
// Down at the first point, a gliding move (a jump for `speed` 0 or less),
// up at the second; the button comes up however the move ends.
void drag(int button, int x1, int y1, int x2, int y2, double speed,
          const core::InterruptCheck& check);
// `notches` turns of the wheel at `at`, where the pointer is for none (each
// where the first turned), `interval_s` apart.
void wheel(int notches, bool down, double interval_s, const core::InterruptCheck& check,
           PointAt at = std::nullopt);
// The same sideways, the notches at once: `right` scrolls a view to its right
// (what it shows moves left).
void wheel_sideways(int notches, bool right, const core::InterruptCheck& check, PointAt at);

// The flags of the classic mouse_event call.
enum MouseEventFlag : unsigned {
  kMove = 0x1, kLeftDown = 0x2, kLeftUp = 0x4, kRightDown = 0x8, kRightUp = 0x10,
  kMiddleDown = 0x20, kMiddleUp = 0x40, kXDown = 0x80, kXUp = 0x100, kWheel = 0x800,
  kHWheel = 0x1000, kAbsolute = 0x8000,
};
// Carries out one mouse_event: with kMove the pointer moves first (dx, dy
// in pixels, or with kAbsolute in 0..65535 across the screen, anything
// else being off it); then the
// buttons, in the order left, right, middle, each down before up; then the
// wheel by `data` (120 per notch, positive away from the user). Without
// kMove the position is left alone.
void mouse_event(unsigned flags, int dx, int dy, int data, const core::InterruptCheck& check);

// A point inside a rectangle: x from the left edge, a negative x from the
// right edge, none for left + width * ratio_x (cut to a whole pixel); y
// likewise.
std::pair<int, int> inner_point(const desktop::Rect& r, std::optional<int> x, std::optional<int> y,
                                double ratio_x, double ratio_y);

}  // namespace qv::input
