#pragma once
// The X server's keyboard mapping as the input code needs it: where a keysym
// sits (keycode and shift level), and spare keycodes that can take a keysym
// the keyboard lacks for as long as one operation needs it.
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/interrupt.hpp"
#include "core/termination_hold.hpp"
#include "input/keys/key_reader.hpp"
#include "input/keys/keycode_loans.hpp"
#include "input/keys/virtual_keys.hpp"

namespace qv::input {

struct KeyPlace {
  unsigned keycode = 0;
  int level = 0;  // 0 plain, 1 with Shift
};

class KeyboardMap {
 public:
  // Reads the current mapping; the caller holds the display lock.
  static KeyboardMap fetch(Display* dpy);

  // Where the keysym sits at level 0 or 1 of the first group; the lowest
  // keycode wins. None when no key has it there. A lent keycode is no
  // key of the keyboard.
  std::optional<KeyPlace> find(KeySym ks) const;
  // Keycodes that carry no keysym at all and are lent to nobody.
  const std::vector<unsigned>& spare_keycodes() const { return spare_; }
  // How many keycodes are lent (by any process, see keycode_loans.hpp).
  size_t lent_keycodes() const { return lent_; }
  // The keycode that holds the keysym and that another records key's loan
  // names, where the keyboard's layout could not be read to tell whether it
  // is the keyboard's own (keycode_loans.hpp): what keeps find() from it.
  std::optional<unsigned> lent_to_another_key(KeySym ks) const;
  // Whether the record of loans holds loans of this records key, which may
  // be a gone lender's, or what no typing call writes.
  bool loans_to_look_at() const { return loans_to_look_at_; }
  int keysyms_per_keycode() const { return per_code_; }

 private:
  std::unordered_map<KeySym, KeyPlace> places_;
  std::unordered_map<KeySym, unsigned> theirs_;
  std::vector<unsigned> spare_;
  size_t lent_ = 0;
  bool loans_to_look_at_ = false;
  int per_code_ = 0;
};

// How long a keycode lent to a character keeps it after its last key event
// before it is given another (see SpareKeys below).
inline constexpr double kLentKeySettleSeconds = 0.15;

// Keysyms lent to spare keycodes for one operation, given back when it ends.
//
// An application reads the mapping when it handles a key event, which can
// be after the server has moved on: a keycode is therefore only given a new
// keysym, and finally cleared, once the application has read every key sent
// before (its answer to a ping sent after them, key_reader.hpp), or, where it
// answers no pings, once `settle` has passed since its last key event. The
// keysyms still to come are lent in batches so that such waits are rare, two
// to a keycode (the second reached with Shift), each batch in one change of
// the keymap, and given back in one when the operation ends: every change
// makes every client, the window manager included, read the keyboard again
// (and a window manager holds the clicks it grabs until it has), so the
// fewer the better. After the last one the operation waits for the window
// manager to catch up.
//
// An application that has answered pings and then answers none for
// KeyReader::kSilenceSeconds (it hangs, or is stopped) may still read its
// keys: its keycodes are not given back then, but stay lent under their
// lender, which the process keeps, and the call raises core::Timeout. So
// they do where the call unwinds (an error, Ctrl-C, a signal held back) and
// a look finds them unread: it waits for no answer. The next operation of the
// process gives them back once the application has answered a ping, or its
// window has gone; the process's end gives them to the next typing call of
// any process, which takes back what gone lenders left.
//
// A keysym in `alone` gets a keycode of its own, on both levels: it will be
// typed with Shift held, which must not turn it into its neighbour. With
// `bare_pointer_keys` (AccessX mouse keys on), a keycode lent to a keypad
// keysym carries no pointer action (keymap_access.hpp).
//
// Every loan is recorded on the server (keycode_loans.hpp): keycodes that
// another process holds are never taken, those of a process that has gone
// are taken back, and while keycodes are lent a signal that would end the
// process at once is held until they are given back (`ending`). Within the
// process, hold spare_keys_mutex() for the life of a SpareKeys.
class SpareKeys {
 public:
  // `reader` is the application the keys go to. `check` runs while the call
  // waits for keycodes that other processes hold, or for the application.
  //
  // Gives back the process's keycodes that an application had not read
  // before, where it has now, takes back the keycodes of lenders that have
  // gone, then reads the keyboard map (`map`). Takes the display lock itself.
  SpareKeys(double settle_s, std::unordered_set<KeySym> alone = {}, KeyReader* reader = nullptr,
            core::InterruptCheck check = {}, bool bare_pointer_keys = false);
  // Clears every keycode still lent once the application has read its keys
  // (or keeps them lent, see above).
  ~SpareKeys();
  SpareKeys(const SpareKeys&) = delete;
  SpareKeys& operator=(const SpareKeys&) = delete;

  const KeyboardMap& map() const { return map_; }
  std::optional<KeyPlace> lent(KeySym ks) const;
  // How many keysyms one batch can hold at most.
  size_t capacity() const { return 2 * keycodes_; }
  // Lends keycodes to `wanted` (the first distinct ones not lent yet, as
  // many as fit; the first always); when no keycode is free, waits until
  // the application has read the keys on its own keycodes and takes them
  // back first, or waits for other processes to give theirs back. Takes the
  // display lock itself: call it without holding it. core::Timeout when the
  // application has not read its keys in time.
  void lend(const std::vector<KeySym>& wanted);
  // Notes a key event on a lent keycode.
  void touched() { last_use_ = std::chrono::steady_clock::now(); }
  // After the last key: waits until the application has read them and gives
  // every keycode back; core::Timeout when it has not read them in time.
  void finish();
  // Throws core::Interrupted when a signal that ends the process came while
  // keycodes were lent: the call unwinds, the keycodes are given back, and
  // the signal then ends the process.
  void stop_if_ending() const;
  // The waits between strokes: the caller's check, and stop_if_ending.
  core::InterruptCheck wait_check() const;

 private:
  // Waits until the application has read every key sent: false when it
  // answers pings and has answered none for a while. `unwinding`: only a
  // look whether it has by now.
  bool keys_read(const core::InterruptCheck& check, bool unwinding = false) const;
  void clear_all(const core::InterruptCheck& check);
  // Leaves the keycodes lent to the application, which has not read them.
  void keep_lent();
  // Drops these keycodes from the call's own, where the change left them
  // to another program.
  void forget(const std::vector<unsigned>& keycodes);
  // Raises that another program gave these keycodes of ours keysyms of its
  // own while the call typed on them.
  [[noreturn]] static void taken_from_under(const std::vector<unsigned>& keycodes);
  [[noreturn]] void not_read();

  // Destroyed last: a held signal is delivered once all else is undone.
  std::optional<core::TerminationHold> hold_;
  std::unique_ptr<Lender> lender_;
  double settle_s_;
  std::unordered_set<KeySym> alone_;
  bool bare_pointer_keys_;
  KeyReader* reader_;
  core::InterruptCheck check_;
  KeyboardMap map_;
  size_t keycodes_ = 0;
  bool changed_keymap_ = false;
  std::vector<unsigned> used_;
  std::unordered_map<KeySym, KeyPlace> lent_;
  std::chrono::steady_clock::time_point last_use_{};
};

std::mutex& spare_keys_mutex();

// The keysyms to lend next: from `lacking[from]` on (0 where a stroke needs
// none), distinct, at most `capacity` of them.
std::vector<KeySym> upcoming(const std::vector<KeySym>& lacking, size_t from, size_t capacity);

}  // namespace qv::input
