/*
 * Hands lenders whose keycodes are still unread to the process's keeping, and on a later call
 * gives back the keycodes of those that need wait no longer.
 */
#include "input/keys/unread_loans.hpp"

#include "desktop/x11/display.hpp"
#include "input/keys/keycode_loans.hpp"
#include "input/keys/process_kept.hpp"

namespace qv::input {

namespace {

struct Unread {
  std::unique_ptr<Lender> lender;
  std::vector<unsigned> keycodes;
  desktop::WindowId reader = 0;
};

}  // namespace

void keep_unread(std::unique_ptr<Lender> lender, std::vector<unsigned> keycodes,
                 desktop::WindowId reader) {
  process_kept<Unread>().push_back({std::move(lender), std::move(keycodes), reader});
}

bool give_back_read() {
  bool changed = false;
  for (const Unread& read : take_read<Unread>()) {
    desktop::x11::DisplayLock lock;
    LoanChange change(lock.display(), read.lender.get());
    for (unsigned code : read.keycodes) change.give_back(code);
    // commit() stands left of the ||, or it would be skipped once an earlier loan had changed the
    // keymap.
    changed = change.commit() || changed;
  }
  return changed;
}

}  // namespace qv::input
