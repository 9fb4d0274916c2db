#pragma once
// Spare keycodes lent to characters, recorded on the X server with their
// lender, so that the keycodes of a lender that has gone without giving them
// back (a script killed while typing) are taken back by the next one.
//
// A lender is the Lender of the typing call (lender.hpp). The record is a
// property of the records root that names, for each lent keycode, its lender
// and every keysym the loan may have left on it; a loan whose lender has not
// the shape the package writes is no loan, and only leaves the record. Every change of the record and of the lent
// keycodes is read and made under the package's cross-process lock
// (cross_process_lock.hpp), so that no other typing process reads or
// changes either in between, and in an order that a process killed or
// stopped between two requests leaves nothing that cannot be taken back: a
// loan is recorded before its keycode is given its keysyms (with the
// keysyms the keycode held until then), and a keycode is cleared before its
// loan leaves the record. The server is never grabbed: a process stopped in
// the middle of a change holds up the package's other typists, not the
// desktop. Other clients do not take the lock, and a VNC server fills an
// empty keycode by itself between any two requests: the keymap is read once
// more right before the write, and a keycode that no longer holds what the
// read under the lock found is left out of it (keymap_access.hpp). One that
// changes a key in the moment between that read and the write (a keyboard
// layout loaded) can find its key as it was before.
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/interrupt.hpp"
#include "desktop/x11/cross_process_lock.hpp"
#include "input/keys/keymap_access.hpp"
#include "input/records/lender.hpp"
#include "input/records/record_seal.hpp"
#include "input/keys/virtual_keys.hpp"

namespace qv::input {

struct Loan {
  unsigned keycode = 0;
  Window lender = 0;
  std::uint64_t token = 0;
  std::vector<KeySym> syms;  // the keysyms the loan may have left on the keycode

  bool operator==(const Loan&) const = default;
};

// The loans recorded on the server, and a new record in their place (none
// deletes this key's part); the caller holds the display lock, and changes
// the record only inside a LoanChange. Any client can write the record: it
// is read only as far as one loan more than the keyboard has keycodes, only
// sealed (record_seal.hpp), and only loans in the shape the package writes
// count (a keycode of the keyboard, once; a lender shaped as lender.hpp
// says; a keysym at least). Another records key's part is that key's
// processes' to give back, and is written back as it is: its keycodes are
// never cleared here, and those of its live lenders never lent.
struct LoanRecord {
  std::vector<Loan> loans;  // this key's
  // Keycodes of the keyboard that another key's loans name, with every
  // keysym they name for each.
  std::map<unsigned, std::vector<KeySym>> theirs;
  std::vector<Loan> others;  // another key's loans in the shape this key's take
  KeyRecord read;
  bool strays = false;  // the record held anything else, which a change drops
};
LoanRecord read_loans(Display* dpy);
// Takes out of `theirs` and `others` the keycodes that carry keys of the
// keyboard's own, by the keymap `now` read after the record: those to which
// the keyboard's layout gives keysyms (keyboard_layout.hpp), which no typing
// call lends; where the layout cannot be known, those that hold a keysym
// that no loan named for them. Another key's part can be made up by any
// client: naming the keyboard's Shift keys, it would leave every typing call
// without a Shift. The part itself is written back as it was. Asks the
// server nothing where no other key's loans are there, nor while the keymap
// stays as it was when it last asked.
void leave_keyboards_keys(Display* dpy, LoanRecord& record, const KeymapRows& now);
void write_loans(Display* dpy, const std::vector<Loan>& loans, const KeyRecord& read);

// One change of the loans and of the lent keycodes, atomic for every other
// typing process: the cross-process lock is held from construction to
// destruction, and the caller holds the display lock throughout and waits
// for nothing else meanwhile. Loans whose lender has gone are taken back by
// the change; their keycodes are cleared only where the keyboard's layout
// leaves them empty (keyboard_layout.hpp) and they still hold nothing but
// the loan's keysyms.
// Loans of keycodes that the keyboard does not have leave the record.
class LoanChange {
 public:
  // `me` is the lender whose loans change; none to only take back loans
  // whose lender has gone. `check` runs while another process holds the
  // lock.
  LoanChange(Display* dpy, const Lender* me, const core::InterruptCheck& check = {});
  LoanChange(const LoanChange&) = delete;
  LoanChange& operator=(const LoanChange&) = delete;

  // Keycodes free to lend, ascending: no keysym and no loan, or lent by a
  // lender of this key that has gone.
  const std::vector<unsigned>& free_keycodes() const { return free_; }
  // How many keycodes live lenders other than `me` hold (another key's
  // included).
  size_t held_by_others() const { return held_by_others_; }
  // Lends `keycode` (a free one or one of `me`'s) to `syms` (one for both
  // levels, or two); `bare`, with no action (KeycodeChange).
  void lend(unsigned keycode, std::vector<KeySym> syms, bool bare = false);
  // Whether `keycode`, one of `me`'s, holds nothing but what its loan gave
  // it (or nothing at all) in the keymap read under the lock.
  bool still_lent(unsigned keycode) const;
  // Clears `keycode`, one of `me`'s. One that another program has given
  // keysyms of its own since (a VNC server, an xmodmap) is left as they are
  // and only leaves the record: it is named in taken().
  void give_back(unsigned keycode);
  // The keycodes of `me`'s that another program has given other keysyms
  // (give_back, or the read right before commit's write, found them so).
  const std::vector<unsigned>& taken() const { return taken_; }
  // Free keycodes that commit did not lend after all: another program gave
  // them keysyms between the read under the lock and the write.
  const std::vector<unsigned>& refused() const { return refused_; }
  // Sends the change and waits for the server to have made it; a change
  // without lending or giving back only takes back the gone lenders' loans.
  // True when the keymap changed.
  bool commit();

 private:
  using LenderId = std::pair<Window, std::uint64_t>;

  // What is asked before the lock is taken (a round trip per lender, and
  // the layout built by the server), so that it is held no longer than for
  // a plain loan.
  struct Survey {
    Survey(Display* dpy, const Lender* me);
    std::set<LenderId> alive, gone;
    bool layout_asked = false;  // some lender had gone
    std::optional<std::set<unsigned>> layout_spares;
  };

  Display* dpy_;
  const Lender* me_;
  Survey survey_;
  // From the first read to the last write, and let go however the change
  // ends: a read that fails in the constructor included.
  desktop::x11::CrossProcessLock lock_;
  LoanRecord read_;
  KeymapRows keymap_;
  std::map<unsigned, Loan> kept_;       // live loans, `me`'s included
  std::map<unsigned, Loan> reclaimed_;  // gone lenders' loans whose keycodes are cleared
  std::map<unsigned, std::vector<KeySym>> changes_;
  std::set<unsigned> bare_;
  std::vector<unsigned> free_;
  std::vector<unsigned> taken_;
  std::vector<unsigned> refused_;
  size_t held_by_others_ = 0;
};

}  // namespace qv::input
