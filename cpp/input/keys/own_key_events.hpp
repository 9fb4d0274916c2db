#pragma once
// The key events this process sends on the user's own keyboards (a person's
// held modifier let go for a keystroke and pressed again for them,
// others_modifiers.hpp). A raw key watch on those keyboards
// (raw_key_watch.hpp) sees them among the person's own: a record made from
// before the watch starts tells them apart, event for event of each key, in
// the order they were sent.
#include <vector>

#include "input/keys/raw_key_watch.hpp"

namespace qv::input {

class OwnKeyEvents {
 public:
  // Records from now on, until destroyed.
  OwnKeyEvents();
  ~OwnKeyEvents();
  OwnKeyEvents(const OwnKeyEvents&) = delete;
  OwnKeyEvents& operator=(const OwnKeyEvents&) = delete;

  // What was sent since the record began.
  std::vector<RawKeyWatch::Event> sent() const;

  // Where the process sends `event` on a keyboard of the user's: noted in
  // every record that lives.
  static void note(const RawKeyWatch::Event& event);

 private:
  std::vector<RawKeyWatch::Event> sent_;
};

// Of `seen` (a raw key watch's events), those the process did not send
// itself, as `sent` records them. Which of a key's events were sent the
// record does not tell: they are those that leave the person's own going
// press, release, press ... in turn, as a hand makes them (a release of the
// process's comes between the person's press and release, where it let
// their held key go for a keystroke).
std::vector<RawKeyWatch::Event> others_events(const std::vector<RawKeyWatch::Event>& seen,
                                              const std::vector<RawKeyWatch::Event>& sent);

}  // namespace qv::input
