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

#include "input/key_reader.hpp"
#include "input/virtual_keys.hpp"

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
  // keycode wins. None when no key has it there.
  std::optional<KeyPlace> find(KeySym ks) const;
  // Keycodes that carry no keysym at all.
  const std::vector<unsigned>& spare_keycodes() const { return spare_; }
  int keysyms_per_keycode() const { return per_code_; }

 private:
  std::unordered_map<KeySym, KeyPlace> places_;
  std::vector<unsigned> spare_;
  int per_code_ = 0;
};

// Keysyms lent to spare keycodes for one operation, given back when it ends.
//
// An application reads the mapping when it handles a key event, which can
// be after the server has moved on: a keycode is therefore only given a new
// keysym, and finally cleared, once `settle` has passed since its last key
// event. The keysyms still to come are lent in batches so that such waits
// are rare, two to a keycode (the second reached with Shift), each batch in
// one change of the keymap, and given back in one when the operation ends:
// every change makes every client, the window manager included, read the
// keyboard again (and a window manager holds the clicks it grabs until it
// has), so the fewer the better. After the last one the operation waits for
// the window manager to catch up.
//
// A keysym in `alone` gets a keycode of its own, on both levels: it will be
// typed with Shift held, which must not turn it into its neighbour.
//
// The spare keycodes are the display's: hold spare_keys_mutex() for the life
// of a SpareKeys, so that two operations never lend the same ones.
class SpareKeys {
 public:
  // `reader` is the application the keys go to: when it answers pings, a
  // keycode is given another keysym as soon as it has read every key sent
  // before (and `settle_s` later when it does not answer).
  SpareKeys(const KeyboardMap& map, double settle_s, std::unordered_set<KeySym> alone = {},
            KeyReader* reader = nullptr);
  ~SpareKeys();  // clears every lent keycode, after the settle time
  SpareKeys(const SpareKeys&) = delete;
  SpareKeys& operator=(const SpareKeys&) = delete;

  std::optional<KeyPlace> lent(KeySym ks) const;
  // How many keysyms one batch can hold at most.
  size_t capacity() const { return 2 * keycodes_; }
  // Lends keycodes to `wanted` (the first distinct ones not lent yet, as
  // many as fit); when no keycode is free, waits for the settle time and
  // takes back every keycode first. Takes the display lock itself: call it
  // without holding it.
  void lend(const std::vector<KeySym>& wanted);
  // Notes a key event on a lent keycode.
  void touched() { last_use_ = std::chrono::steady_clock::now(); }

 private:
  struct Change {
    unsigned keycode;
    std::vector<KeySym> syms;  // none to clear; one for both levels; two
  };
  void wait_settled() const;
  void clear_all();
  void write(const std::vector<Change>& changes);

  double settle_s_;
  std::unordered_set<KeySym> alone_;
  KeyReader* reader_;
  size_t keycodes_ = 0;
  std::vector<unsigned> free_;
  std::vector<unsigned> used_;
  std::unordered_map<KeySym, KeyPlace> lent_;
  std::chrono::steady_clock::time_point last_use_{};
};

std::mutex& spare_keys_mutex();

// The keysyms to lend next: from `lacking[from]` on (0 where a stroke needs
// none), distinct, at most `capacity` of them.
std::vector<KeySym> upcoming(const std::vector<KeySym>& lacking, size_t from, size_t capacity);

}  // namespace qv::input
