#pragma once
// Pointer buttons through XTest as scripts name them (1 left, 2 middle,
// 3 right, 4 and 5 the wheel, 6 and 7 sideways, 8 and 9 the side buttons),
// whatever the display's pointer map: each goes out as the physical button
// that the map turns into it, so a program sees the button asked for on a
// left-handed desktop too. Every press and release returns once the server
// has delivered it (the button shows down, or up, in the pointer's state): a
// window manager can hold clicks back for a while, and what a script does
// next must come after them.
//
// The pointer is the display's, shared with a person (through a VNC server,
// or at the machine) and with other robots. So a press waits until nobody
// else holds a button (others_buttons.hpp); a press at a point goes out with
// the move there, and a click whole, in one write that no other client's
// input enters (xtest::pointer_burst); and whoever moves the pointer while a
// scope has it somewhere (a button held, a double click's gap, the wheel's
// notches) makes the scope raise: what it did counts as not done.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <X11/X.h>

#include "core/interrupt.hpp"
#include "core/termination_hold.hpp"
#include "input/pointer/pointer_turn.hpp"

namespace qv::input {

namespace xtest {
struct PointerSeen;
struct PointerInput;
}

// The state bit that the server reports while a button is down; 0 for the
// buttons it reports none for (sideways wheel, side buttons).
inline unsigned button_mask(int button) {
  return button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
}

// The state bits of pointer buttons 1 to 5.
inline constexpr unsigned kButtonBits =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

// "button 1", "buttons 1 and 3": the buttons of state bits that hold one.
std::string buttons_named(unsigned bits);

// Where the pointer is, on the screen it is on (`root`), and which buttons
// the server holds down (its state mask).
struct PointerState {
  int x = 0;
  int y = 0;
  unsigned buttons = 0;
  unsigned long root = 0;
  unsigned long child = 0;  // the child of the root that holds the pointer
};
// Read on the screen of the root window `root` (the default screen's for 0):
// `child` is 0 while the pointer is on another.
PointerState pointer_state(unsigned long root = 0);

// A point of the screen the pointer is on; none for where the pointer is.
using PointAt = std::optional<std::pair<int, int>>;

// What a press at a point is aimed at besides the point: the display's
// screen it lies on (none for the one the pointer is on), and for a press
// that was seen to reach an element's window, the child of the root that
// holds the point (`top`: a window manager's frame, a popup) and a window
// that moves with the element's (`window`: the window that holds it) with
// the point's place in it. A press that went to another top-level window,
// or to a window that moved since, counts as not done.
struct PressAim {
  std::optional<int> screen;
  unsigned long top = 0;
  unsigned long window = 0;
  std::pair<int, int> in_window{};
};

// Buttons pressed for the length of a scope. Whatever ends the scope (an
// error, an interrupt), each button it pressed and has not released is
// released then, the last pressed first, where the scope last put the
// pointer, unless keep() was called (they are then released when the
// process ends, xtest_device.hpp).
//
// The server keeps a button that XTest pressed down after the client that
// pressed it has gone, for every program and the user's own mouse: from its
// first press to the end of the scope, a signal that would end the process
// at once is held (core::TerminationHold), the scope's waits stop, its
// buttons are released, and the signal then ends the process.
//
// Every press first waits for the buttons of others (core::Error when they
// stay down). A press or click at a point raises core::Error when the
// pointer was moved by another client or device, within its write (a VNC
// server's own input) or since the scope last put it somewhere.
class HeldButtons {
 public:
  // `check` for the waits of the scope; its presses at a point aim as `aim`.
  explicit HeldButtons(core::InterruptCheck check = {}, PressAim aim = {});
  ~HeldButtons();
  HeldButtons(const HeldButtons&) = delete;
  HeldButtons& operator=(const HeldButtons&) = delete;

  // Presses `button` where the pointer is. core::Unsupported, with nothing
  // pressed, when the pointer map makes it from no physical button that
  // XTest can press; core::Error when the press is still not delivered after
  // a few seconds (the scope then releases it like any other).
  void press(int button);
  // Releases `button` where the pointer is: one this scope pressed, or one an
  // earlier call left down. core::Error when it still shows down after a few
  // seconds.
  void release(int button);

  // `count` clicks at `at`, the move there, each press and each release in
  // one write (in writes of up to 50 clicks, the pointer checked between).
  void click(int button, PointAt at, int count);
  // The move to `at` and the press in one write; the button stays down.
  void press_at(int button, PointAt at);
  // A move while the scope holds buttons, once the pointer is seen where the
  // scope left it.
  void move_held(int x, int y);
  // Releases `button` where the scope left the pointer, and raises when the
  // pointer was moved meanwhile (the press may have become a drag).
  void release_held(int button);

  // The buttons still down stay down after the scope: a press that the
  // script asked to keep until a later release.
  void keep();
  // `check` for the waits while buttons are held, which also throws
  // core::Interrupted once a signal that ends the process has come.
  core::InterruptCheck wait_check(core::InterruptCheck check) const;

 private:
  struct Held {
    int button;
    int physical;
  };
  using Point = std::pair<int, int>;
  void stop_if_ending() const;
  PointerState wait_for(const std::function<bool(const PointerState&)>& done, int button,
                        bool press) const;
  void wait_delivered(int button, bool down) const;
  [[noreturn]] void throw_undelivered(int button, bool press, unsigned buttons) const;
  std::optional<PointerState> wait_live(int button, Point target);
  void release_whole(int button, int physical);
  PointerState let_go(int button, int physical, std::optional<Point> at);
  // The move to `target` that opens a burst: a warp where the display has
  // several screens (another client may have taken the pointer to another).
  xtest::PointerInput move_into_place(Point target) const;
  // Raises where the reads after a press at `target` show it went to
  // another window than the one aimed at; `delivered` for reads taken once
  // the click may have reached its program, where the window aimed at counts
  // only while it still shows.
  void require_aimed_window(int button, Point target, unsigned long top,
                            const std::optional<xtest::PointerSeen>& in_window,
                            bool delivered = false) const;
  // Whether the windows the press was aimed at still show.
  bool aim_shown() const;
  // The pointer before a press: nobody else's button down, and the pointer
  // where the scope left it.
  PointerState before_press(int button);
  bool in_place(const PointerState& now);
  [[noreturn]] void throw_moved(int button, const PointerState& now, std::string_view when) const;
  void press_whole(int button, int physical, const PointerState& before, Point target, int clicks,
                   bool ends_down, bool probe);
  void settle(int button, Point target, bool ends_down, unsigned own_before,
              const xtest::PointerSeen& first,
              std::optional<std::pair<Point, xtest::PointerSeen>> aside,
              const xtest::PointerSeen& last, const std::optional<xtest::PointerSeen>& in_window);

  core::InterruptCheck check_;
  PressAim aim_;
  // Destroyed last: a held signal ends the process once the buttons are up.
  std::optional<core::TerminationHold> hold_;
  // Taken by the first press and held to the end of the scope, which keeps
  // the pointer where it put it (pointer_turn.hpp); let go after the scope's
  // releases went out.
  PointerTurn turn_;
  std::vector<Held> held_;
  // The points the scope sent the pointer to since it last saw it at one
  // (a pointer frozen by a grab shows an earlier one), on the root `root_`.
  std::vector<std::pair<int, int>> trail_;
  unsigned long root_ = 0;
  // The last press was seen to leave the pointer taking moves: no window
  // manager's grab holds it frozen.
  bool live_ = false;
};

}  // namespace qv::input
