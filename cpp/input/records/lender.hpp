#pragma once
// Who holds something of the display's that outlives a request: keycodes
// lent to characters (keycode_loans.hpp), the keyboard's group and locks
// (typing_keyboard.hpp), keys and buttons held down (held_input.hpp). Each is
// recorded on the records root with its holders, so that what a process that
// has gone left behind (a script killed by SIGKILL) is put right by the next
// one, and what a live one holds is left alone.
//
// A holder is a window of the engine's own connection, marked with a random
// token: the server destroys the window when the connection ends, whatever
// ended the process, and the token tells the holder apart from a later
// window that is given the same id. Any client can write the records, and
// read a holder's window and token: a record counts only with its seal
// (record_seal.hpp), and a holder in it only in the shape the package writes
// it, a window id of a client (never the server's own root windows, nor 0).
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace qv::input {

struct Holder {
  Window window = 0;
  std::uint64_t token = 0;

  bool operator==(const Holder&) const = default;
  auto operator<=>(const Holder&) const = default;
};

// A holder in a record: its window, then its token's high and low halves.
inline constexpr size_t kHolderItems = 3;
void put_holder(std::vector<long>& items, const Holder& h);
// The holder at `at` of a record read as items (at + kHolderItems items).
Holder holder_at(const std::vector<unsigned long>& items, size_t at);

// Whether a record's holder has the shape the package writes: a window id
// that a client can have made, with a token. The caller holds the display
// lock.
bool holder_shaped(Display* dpy, const Holder& h);

// The holder of one typing call: made and destroyed with it, on the engine's
// connection.
class Lender {
 public:
  explicit Lender(Display* dpy);  // the caller holds the display lock
  ~Lender();                      // takes the display lock itself
  Lender(const Lender&) = delete;
  Lender& operator=(const Lender&) = delete;

  bool made(Window window, std::uint64_t token) const {
    return window == window_ && token == token_;
  }
  // Whether the holder of that window and token still lives (the caller
  // holds the display lock): one whose connection has ended is gone, and so
  // is one that has not the shape the package writes.
  static bool alive(Display* dpy, Window window, std::uint64_t token);
  static bool alive(Display* dpy, const Holder& h) { return alive(dpy, h.window, h.token); }
  // The same of each of `holders`, all asked in one round trip.
  static std::vector<bool> alive(Display* dpy, const std::vector<Holder>& holders);
  Window window() const { return window_; }
  std::uint64_t token() const { return token_; }
  Holder holder() const { return {window_, token_}; }

  // A holder that lives as long as the connection `dpy` (the caller holds
  // its lock): never destroyed by the process, so that a child forked
  // without exec, which has its own connection, cannot destroy its parent's.
  static Holder lasting(Display* dpy);

 private:
  Window window_ = 0;
  std::uint64_t token_ = 0;
};

}  // namespace qv::input
