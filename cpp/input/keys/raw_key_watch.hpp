#pragma once
// The presses and releases of keys on some of the user's keyboards, as the
// devices give them, on a connection of its own. The server reports such an
// event (an X Input 2 raw event) even where it drops the key event itself: a
// person's release of a key that this process let go for them on their
// keyboard is seen here, though no program sees it. Watched from before the
// process's own events on those keyboards, which are seen here too, and
// counted from a read of the keys down on the same connection: what came
// before that read is not counted, what came after it is.
#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/x11/display.hpp"

namespace qv::input {

class RawKeyWatch {
 public:
  // Watches the keyboards `device_ids`; none where the server cannot report
  // raw events (no X Input 2) or no connection could be opened. Two round
  // trips on the new connection.
  static std::optional<RawKeyWatch> start(const std::vector<int>& device_ids);

  RawKeyWatch(RawKeyWatch&&) = default;
  RawKeyWatch& operator=(RawKeyWatch&&) = default;

  // Whether the core keyboard showed `keycode` down at the start, the
  // moment from which events are counted.
  bool down_at_start(unsigned keycode) const { return keycode < 256 && (down_[keycode / 8] >> (keycode % 8)) & 1; }

  // Takes in every event that the server made before this call. One round
  // trip.
  void refresh();

  struct Counts {
    unsigned presses = 0, releases = 0;
  };
  // The presses and releases of `keycode` on `device_id` since the start,
  // up to the last refresh().
  Counts counts(int device_id, unsigned keycode) const;

  struct Event {
    int device_id = 0;
    unsigned keycode = 0;
    bool down = false;
    bool operator==(const Event&) const = default;
  };
  // Every press and release since the start, up to the last refresh(), in
  // the order the server made them; a key's repeats left out.
  const std::vector<Event>& events() const { return events_; }

 private:
  RawKeyWatch() = default;

  std::unique_ptr<desktop::x11::PrivateDisplay> display_;
  int opcode_ = 0;
  char down_[32] = {};
  std::map<std::pair<int, unsigned>, Counts> seen_;
  std::vector<Event> events_;
};

}  // namespace qv::input
