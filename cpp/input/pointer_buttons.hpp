#pragma once
// Pointer buttons through XTest as scripts name them (1 left, 2 middle,
// 3 right, 4 and 5 the wheel, 6 and 7 sideways, 8 and 9 the side buttons),
// whatever the display's pointer map: each goes out as the physical button
// that the map turns into it, so a program sees the button asked for on a
// left-handed desktop too. Every press and release returns once the server
// has delivered it (the button shows down, or up, in the pointer's state): a
// window manager can hold clicks back for a while, and what a script does
// next must come after them.
#include <optional>
#include <vector>

#include <X11/X.h>

#include "core/interrupt.hpp"
#include "core/termination_hold.hpp"

namespace qv::input {

// The state bit that the server reports while a button is down; 0 for the
// buttons it reports none for (sideways wheel, side buttons).
inline unsigned button_mask(int button) {
  return button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0;
}

// Where the pointer is, on the screen it is on, and which buttons the server
// holds down (its state mask).
struct PointerState {
  int x = 0;
  int y = 0;
  unsigned buttons = 0;
};
PointerState pointer_state();

// Buttons pressed for the length of a scope. Whatever ends the scope (an
// error, an interrupt), each button it pressed and has not released is
// released then, the last pressed first, unless keep() was called (they are
// then released when the process ends, xtest_device.hpp).
//
// The server keeps a button that XTest pressed down after the client that
// pressed it has gone, for every program and the user's own mouse: from its
// first press to the end of the scope, a signal that would end the process
// at once is held (core::TerminationHold), the scope's waits stop, its
// buttons are released, and the signal then ends the process.
class HeldButtons {
 public:
  HeldButtons() = default;
  ~HeldButtons();
  HeldButtons(const HeldButtons&) = delete;
  HeldButtons& operator=(const HeldButtons&) = delete;

  // Presses `button`. core::Unsupported, with nothing pressed, when the
  // pointer map makes it from no physical button that XTest can press;
  // core::Error when the press is still not delivered after a few seconds
  // (the scope then releases it like any other).
  void press(int button);
  // Releases `button`: one this scope pressed, or one an earlier call left
  // down. core::Error when it still shows down after a few seconds.
  void release(int button);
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
  void stop_if_ending() const;
  void wait_delivered(int button, bool down) const;

  // Destroyed last: a held signal ends the process once the buttons are up.
  std::optional<core::TerminationHold> hold_;
  std::vector<Held> held_;
};

}  // namespace qv::input
