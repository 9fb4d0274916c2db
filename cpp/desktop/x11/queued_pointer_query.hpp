#pragma once
// The pointer read within a ServerGrab (server_grab.hpp): nothing inside a
// grab may wait for the server, so the QueryPointer request is queued with
// the grab's other requests and its reply taken by Xlib as it comes (an
// asynchronous reply handler), once the caller has made a round trip after
// the grab's release (XSync). A read after the release would not do: the
// server may turn to the clients that the grab held back first.
#include <X11/Xlib.h>

#include <memory>
#include <optional>

namespace qv::desktop::x11 {

class QueuedPointerQuery {
 public:
  // Queues the request on `dpy`, whose display lock the caller holds for the
  // object's whole life; the place is read relative to `window` too.
  QueuedPointerQuery(Display* dpy, Window window);
  ~QueuedPointerQuery();
  QueuedPointerQuery(const QueuedPointerQuery&) = delete;
  QueuedPointerQuery& operator=(const QueuedPointerQuery&) = delete;

  struct Answer {
    Window root = 0;  // the root of the screen the pointer is on
    int x = 0, y = 0;
    unsigned mask = 0;  // the state's buttons and modifiers
    // The child of `window` that holds the pointer (0 for none), and the
    // pointer's place in `window`, where it is on the window's screen.
    Window child = 0;
    bool same_screen = false;
    int window_x = 0, window_y = 0;
  };
  // After a round trip that followed the request: the answer; none when the
  // request failed.
  std::optional<Answer> answer() const;

  // What the request adds to the connection's buffer.
  static constexpr size_t kBytes = 8;

  // What Xlib's handler fills in.
  struct State;

 private:
  Display* dpy_;
  std::unique_ptr<State> state_;
};

}  // namespace qv::desktop::x11
