#pragma once
// The keyboard's group and locks for the length of a typing call. Keys are
// looked up in the first group (keyboard_map.hpp), and Caps Lock or Shift
// Lock would turn the case of what is typed (on lent keycodes the toolkits
// capitalise letters by themselves): a typing call locks the first group,
// lets go of both locks, and gives the user's group and locks back when it
// ends, however it ends.
//
// The keyboard's state is the display's, shared by every process that types
// on it. The user's group and locks are recorded on the records root
// (QV_TYPING_KEYBOARD) together with the typing calls that hold the
// keyboard, each named by a Lender of its own (lender.hpp); the last of them
// to end gives them back, so that one call never gives the user's group back
// under another that is still typing. A call whose process was killed leaves
// them to the next typing call, which gives them back when it ends, but only
// while the keyboard is as the killed call left it: the group and locked
// modifiers it set (recorded with the server time it set them) and no key or
// click of the user's own devices since. Otherwise the user has had the
// keyboard as it is, and may want it so: the record is dropped. Every change
// is made under the package's cross-process lock. Calls of another records
// key (record_seal.hpp) hold the keyboard in their key's part of the record:
// a call that ends under one that began during it gives nothing back, and
// leaves its part to its key's next call as a killed call's. One that held
// the keyboard when the call began holds up nothing: the call found the
// keyboard as that one set it, and gives that back.
//
// Modifiers or a group that a person latched (sticky keys' Shift, tapped)
// would act on the call's first key: they are taken off as the call begins,
// recorded with the user's group and locks, and latched again as the last
// call to end gives those back (a killed call's by the next call, as its
// group and locks).
//
// A person who switches the group while the call types has each keystroke
// lock the first group again (layout_group.hpp); the group they chose last
// is the user's group from then on, which the call's end gives back.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/interrupt.hpp"
#include "core/termination_hold.hpp"
#include "input/records/lender.hpp"

namespace qv::input {

class TypingKeyboard {
 public:
  // Takes the display lock itself. Changes nothing and holds nothing where
  // the first group is locked, neither lock is on, and no typing call's
  // record is there. `check` runs while another process holds the
  // cross-process lock.
  explicit TypingKeyboard(const core::InterruptCheck& check = {});
  ~TypingKeyboard();
  TypingKeyboard(const TypingKeyboard&) = delete;
  TypingKeyboard& operator=(const TypingKeyboard&) = delete;

  // Throws core::Interrupted when a signal that ends the process came while
  // the keyboard was held: the call unwinds, the user's group and locks come
  // back, and then the signal ends the process.
  void stop_if_ending() const;

  // The group locked, and which of Caps Lock and Shift Lock are.
  struct State {
    unsigned group = 0;
    unsigned locks = 0;  // of Lock and Shift, the locked ones
    bool operator==(const State&) const = default;
  };

  // What a person latched (a Shift or a layout group tapped under sticky
  // keys), which would act on a call's first key.
  struct Latch {
    unsigned mods = 0;
    int group = 0;  // signed: a latch of the group before
    bool any() const { return mods != 0 || group != 0; }
    // Two latches on one key: the server ORs modifiers and adds groups, in
    // the 16 bits it keeps them in.
    Latch operator+(const Latch& o) const { return {mods | o.mods, static_cast<std::int16_t>(group + o.group)}; }
  };

 private:

  // Destroyed last: a held signal is delivered once the state is back.
  std::optional<core::TerminationHold> hold_;
  std::optional<Lender> holder_;
  State user_;
  // What the user had latched when the call began, taken off for it: the
  // person's latch now and one that a call before took off and recorded.
  Latch latch_;
  // The live holders of other records keys' parts when the call began.
  std::vector<Holder> others_found_;
};

}  // namespace qv::input
