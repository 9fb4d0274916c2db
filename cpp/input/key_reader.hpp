#pragma once
// The application that reads the keys being sent, and a way to know that it
// has read them: a _NET_WM_PING round trip through its event queue. An
// application answers a ping when it takes the ping off its queue, after
// every event sent before it, and toolkits look up the keysym of a key
// event no later than that; so once it answers, a keycode lent for those
// events can be given another keysym safely.
#include <memory>

#include "desktop/elements/element.hpp"

typedef struct _XDisplay Display;

namespace qv::input {

class KeyReader {
 public:
  // The top-level window of the keyboard focus.
  static KeyReader focused();
  // `w` or the nearest ancestor of it that takes pings.
  static KeyReader of_window(desktop::WindowId w);

  KeyReader(KeyReader&&) noexcept;
  KeyReader& operator=(KeyReader&&) noexcept;
  ~KeyReader();

  // The window that answers pings; 0 when there is none.
  desktop::WindowId window() const { return window_; }
  // Pings it and waits up to `timeout_s` for the answer. False when there is
  // no such window, it is gone, or it did not answer in time.
  //
  // The process remembers the windows that left a ping unanswered and waits
  // for them no more (false at once); a window never pinged before gets a
  // short time for its first answer. Such a window is still pinged once per
  // reader, and an answer that has come by the time the reader ends makes
  // it waited for again.
  bool caught_up(double timeout_s);

 private:
  explicit KeyReader(desktop::WindowId w);
  bool open();
  bool send_ping();
  // Whether an answer to a ping stamped `since` or later comes within
  // `timeout_s`.
  bool answered(long since, double timeout_s);
  struct Connection;
  desktop::WindowId window_ = 0;
  std::unique_ptr<Connection> conn_;
  long stamp_ = 0;
  bool probed_ = false;
};

}  // namespace qv::input
