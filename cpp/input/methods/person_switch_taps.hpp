#pragma once
// The taps of Shift alone that the person makes on their own keyboards
// while a typing call holds an input method in direct input. A tap of Shift
// is how a person switches a pinyin engine between Chinese and Latin (IBus
// libpinyin's mode, fcitx5's Shift_L trigger); made while the call types,
// it reaches an engine in direct input, which does nothing with it, and the
// call's end would put back the mode found before: so the end counts the
// taps instead, and comes back in the mode they ask for (input_method.hpp).
//
// Seen as the keyboards give them (raw_key_watch.hpp), the events this
// process itself sends on those keyboards left out (own_key_events.hpp). A
// tap is a press of a Shift key and its release with no other key of the
// person's pressed between; a Shift held from before the call is no tap.
// Keys through XTest, which the robot shares with every XTest client, are
// not the person's keyboards, and not counted.
#include <memory>
#include <optional>
#include <vector>

#include "input/keys/own_key_events.hpp"
#include "input/keys/raw_key_watch.hpp"

namespace qv::input {

class PersonSwitchTaps {
 public:
  // Watches the user's keyboards from now on; nothing where there are none
  // or the server cannot report their raw events. Takes the display lock.
  static std::unique_ptr<PersonSwitchTaps> start();

  // The taps made since the start. One round trip.
  unsigned taps();

 private:
  PersonSwitchTaps(RawKeyWatch watch, std::vector<unsigned> shift_keys);

  OwnKeyEvents own_;
  RawKeyWatch watch_;
  std::vector<unsigned> shift_keys_;  // keycodes
};

// The taps of Shift alone among the person's `events`, Shift being the keys
// `shift_keys`.
unsigned shift_taps(const std::vector<RawKeyWatch::Event>& events, const std::vector<unsigned>& shift_keys);

}  // namespace qv::input
