/*
 * Keeps a press of ours from mixing with buttons held by someone else. The server's button state
 * is compared with the buttons this process holds through XTest, and what remains belongs to
 * others. wait_for_others_buttons repeats that look until nothing remains or the time is up;
 * throw_pressed_over_others covers a press that overlapped all the same.
 */
#include "input/pointer/others_buttons.hpp"

#include <string>

#include "core/errors.hpp"
#include "input/pointer/pointer_map.hpp"
#include "input/keys/xtest_device.hpp"

namespace qv::input {

namespace {

constexpr double kLookSeconds = 0.01;

// "pointer button 1 is held down by ..."
std::string held_words(unsigned bits, bool past) {
  // Clearing the lowest set bit leaves zero when there was just one: 0x100 gives 0, while 0x500
  // gives 0x400 and so the plural.
  const bool one = (bits & (bits - 1)) == 0;
  const char* verb = one ? (past ? " was" : " is") : (past ? " were" : " are");
  return "pointer " + buttons_named(bits) + verb +
         " held down by another program or by the user (a drag through a VNC server, another "
         "robot's click)";
}

}  // namespace

unsigned own_button_bits() {
  const std::bitset<256> held = xtest::held_buttons();
  if (held.none()) return 0;
  const PointerMap map = current_pointer_map();
  unsigned bits = 0;
  for (size_t physical = 1; physical <= map.size() && physical < held.size(); ++physical) {
    // Held buttons are physical, state bits logical. With a map starting 3, 2, 1, physical button
    // 1 sets the bit of button 3; without this step our own press would look like another's.
    if (held[physical]) bits |= button_mask(map[physical - 1]);
  }
  return bits;
}

PointerState wait_for_others_buttons(const core::InterruptCheck& check, PointerTurn* turn) {
  const core::Deadline deadline(kOthersButtonsSeconds);
  for (;;) {
    PointerState state;
    if (turn) {
      turn->take([&] { state = pointer_state(); }, check);
    } else {
      state = pointer_state();
    }
    const unsigned down = state.buttons & kButtonBits;
    // Most calls find no button down, and ask for no more.
    const unsigned others = down == 0 ? 0 : down & ~own_button_bits();
    if (others == 0) {
      // Noted for the clicks that follow (xtest::others_move_pointer): a
      // click by element looks here before it moves the pointer away.
      (void)xtest::others_move_pointer({state.x, state.y});
      return state;
    }
    // Tested after the look, so the buttons are looked at once more after the last sleep before
    // giving up.
    if (deadline.expired()) {
      const bool one = (others & (others - 1)) == 0;
      throw core::Error(held_words(others, false) + " and " + (one ? "was" : "were") +
                        " not let go within " +
                        std::to_string(static_cast<int>(kOthersButtonsSeconds)) +
                        " s: nothing was pressed, since a press would end what they hold");
    }
    core::interruptible_sleep(kLookSeconds, check);
  }
}

void throw_pressed_over_others(unsigned bits) {
  throw core::Error(held_words(bits, true) +
                    " as this press went out, which may have ended what they hold where this "
                    "press was aimed: it counts as not done");
}

}  // namespace qv::input
