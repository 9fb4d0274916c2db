#include "input/unread_loans.hpp"

#include <unistd.h>

#include "desktop/x11/display.hpp"
#include "input/key_reader.hpp"
#include "input/keycode_loans.hpp"

namespace qv::input {

namespace {

// How long a typing call waits for an application that had not read its
// keys: it only looks whether it has caught up by now.
constexpr double kLookSeconds = 0.05;

struct Unread {
  std::unique_ptr<Lender> lender;
  std::vector<unsigned> keycodes;
  desktop::WindowId reader = 0;
};

struct Kept {
  pid_t process = 0;
  std::vector<Unread> loans;
};

Kept& kept() {
  // Never destroyed: the lenders' windows end with the connection.
  static auto* k = new Kept();
  if (k->process != ::getpid()) {
    // A forked child's copy names its parent's lenders, which it must not
    // destroy: they are left to the parent.
    for (Unread& u : k->loans) (void)u.lender.release();
    k->loans.clear();
    k->process = ::getpid();
  }
  return *k;
}

}  // namespace

void keep_unread(std::unique_ptr<Lender> lender, std::vector<unsigned> keycodes,
                 desktop::WindowId reader) {
  kept().loans.push_back({std::move(lender), std::move(keycodes), reader});
}

bool give_back_read() {
  bool changed = false;
  auto& loans = kept().loans;
  for (auto it = loans.begin(); it != loans.end();) {
    KeyReader reader = KeyReader::of_window(it->reader);
    if (reader.read_within(kLookSeconds) == KeyReader::Reading::Late) {
      ++it;
      continue;
    }
    {
      desktop::x11::DisplayLock lock;
      LoanChange change(lock.display(), it->lender.get());
      for (unsigned code : it->keycodes) change.give_back(code);
      changed = change.commit() || changed;
    }
    it = loans.erase(it);
  }
  return changed;
}

}  // namespace qv::input
