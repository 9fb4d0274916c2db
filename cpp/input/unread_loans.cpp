/*
 * Parks lent keycodes and their Lender in a list that both functions share, until the reading
 * window has read its keys; only then does a later pass give them back.
 */
#include "input/unread_loans.hpp"

#include "desktop/x11/display.hpp"
#include "input/key_reader.hpp"
#include "input/keycode_loans.hpp"
#include "input/process_kept.hpp"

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
  auto& loans = process_kept<Unread>();
  for (auto it = loans.begin(); it != loans.end();) {
    if (!KeyReader::read_by_now(it->reader)) {
      ++it;
      continue;
    }
    {
      desktop::x11::DisplayLock lock;
      LoanChange change(lock.display(), it->lender.get());
      for (unsigned code : it->keycodes) change.give_back(code);
      // commit() stands on the left so that an earlier true cannot short-circuit it away.
      changed = change.commit() || changed;
    }
    // Destroys the Lender, so only after the change pointing to it has gone.
    it = loans.erase(it);
  }
  return changed;
}

}  // namespace qv::input
