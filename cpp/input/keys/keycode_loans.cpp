#include "input/keys/keycode_loans.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "input/keys/keyboard_layout.hpp"

namespace qv::input {

namespace {

// Per loan in the record: keycode, lender window, token (high and low
// halves), then up to four keysyms, 0 where there are fewer.
constexpr size_t kSymsPerLoan = 4;
constexpr size_t kItemsPerLoan = 4 + kSymsPerLoan;

constexpr const char* kRecord = "QV_LENT_KEYCODES";
// Every keysym on the keycode is one of those a loan may have left there.
bool left_by(const std::vector<KeySym>& on_keycode, const std::vector<KeySym>& named) {
  return std::all_of(on_keycode.begin(), on_keycode.end(), [&](KeySym ks) {
    return std::find(named.begin(), named.end(), ks) != named.end();
  });
}
bool left_by(const std::vector<KeySym>& on_keycode, const Loan& loan) { return left_by(on_keycode, loan.syms); }

}  // namespace

LoanRecord read_loans(Display* dpy) {
  int min_code = 0, max_code = 0;
  XDisplayKeycodes(dpy, &min_code, &max_code);
  const size_t most = (static_cast<size_t>(max_code) - static_cast<size_t>(min_code) + 2) * kItemsPerLoan;
  LoanRecord out;
  out.read = read_key_record(dpy, kRecord, most);
  out.strays = out.read.strays;
  const auto on_keyboard = [&](unsigned long code) {
    return code >= static_cast<unsigned long>(min_code) && code <= static_cast<unsigned long>(max_code);
  };
  // The loans of a key's content in the shape a typing call writes them;
  // false where anything else is there.
  const auto loans_of = [&](const std::vector<unsigned long>& items, std::vector<Loan>& loans) {
    std::set<unsigned> named;
    bool all_shaped = items.size() % kItemsPerLoan == 0;
    for (size_t at = 0; at + kItemsPerLoan <= items.size(); at += kItemsPerLoan) {
      Loan loan;
      loan.keycode = static_cast<unsigned>(items[at]);
      const Holder lender = holder_at(items, at + 1);
      loan.lender = lender.window;
      loan.token = lender.token;
      for (size_t k = 0; k < kSymsPerLoan; ++k) {
        if (items[at + 4 + k] != 0) loan.syms.push_back(static_cast<KeySym>(items[at + 4 + k]));
      }
      const bool shaped = on_keyboard(items[at]) && named.insert(loan.keycode).second && !loan.syms.empty() &&
                          holder_shaped(dpy, lender);
      if (shaped) {
        loans.push_back(std::move(loan));
      } else {
        all_shaped = false;
      }
    }
    return all_shaped;
  };
  // Another key's loans: their keycodes are its processes' to take back.
  for (const std::vector<unsigned long>& theirs : out.read.others) {
    for (size_t at = 0; at + kItemsPerLoan <= theirs.size(); at += kItemsPerLoan) {
      if (!on_keyboard(theirs[at])) continue;
      std::vector<KeySym>& named = out.theirs[static_cast<unsigned>(theirs[at])];
      for (size_t k = 0; k < kSymsPerLoan; ++k) {
        const KeySym ks = static_cast<KeySym>(theirs[at + 4 + k]);
        if (ks != 0 && std::find(named.begin(), named.end(), ks) == named.end()) named.push_back(ks);
      }
    }
    loans_of(theirs, out.others);
  }
  if (out.read.own && !loans_of(*out.read.own, out.loans)) out.strays = true;
  return out;
}

void leave_keyboards_keys(Display* dpy, LoanRecord& record, const KeymapRows& now) {
  if (record.theirs.empty()) return;
  const std::optional<std::set<unsigned>> spares = keycodes_empty_in_layout(dpy, now);
  const auto keyboards = [&](unsigned code, const std::vector<KeySym>& named) {
    return spares ? !spares->count(code) : !left_by(now.of(code), named);
  };
  std::erase_if(record.theirs, [&](const auto& theirs) { return keyboards(theirs.first, theirs.second); });
  std::erase_if(record.others, [&](const Loan& loan) { return keyboards(loan.keycode, loan.syms); });
}

void write_loans(Display* dpy, const std::vector<Loan>& loans, const KeyRecord& read) {
  std::optional<std::vector<long>> items;
  if (!loans.empty()) {
    items.emplace();
    items->reserve(loans.size() * kItemsPerLoan);
    for (const Loan& loan : loans) {
      items->push_back(static_cast<long>(loan.keycode));
      put_holder(*items, {loan.lender, loan.token});
      for (size_t k = 0; k < kSymsPerLoan; ++k) {
        items->push_back(k < loan.syms.size() ? static_cast<long>(loan.syms[k]) : 0L);
      }
    }
  }
  write_key_record(dpy, kRecord, items, read);
}

LoanChange::Survey::Survey(Display* dpy, const Lender* me) {
  const LoanRecord read = read_loans(dpy);
  // Each lender once, all asked in one round trip; another key's too, whose
  // gone lenders leave nothing that this key clears.
  std::set<Holder> lenders;
  std::set<LenderId> this_keys;
  for (const std::vector<Loan>* loans : {&read.loans, &read.others}) {
    for (const Loan& loan : *loans) {
      if (me != nullptr && me->made(loan.lender, loan.token)) continue;
      lenders.insert({loan.lender, loan.token});
      if (loans == &read.loans) this_keys.insert({loan.lender, loan.token});
    }
  }
  const std::vector<Holder> asked(lenders.begin(), lenders.end());
  const std::vector<bool> lives = Lender::alive(dpy, asked);
  bool gone_lender = false;
  for (size_t i = 0; i < asked.size(); ++i) {
    const LenderId id{asked[i].window, asked[i].token};
    (lives[i] ? alive : gone).insert(id);
    gone_lender = gone_lender || (!lives[i] && this_keys.count(id));
  }
  if (gone_lender) {
    layout_asked = true;
    layout_spares = keycodes_empty_in_layout(dpy);
  }
}

LoanChange::LoanChange(Display* dpy, const Lender* me, const core::InterruptCheck& check)
    : dpy_(dpy), me_(me), survey_(dpy, me), lock_(dpy, check) {
  read_ = read_loans(dpy_);
  const std::vector<Loan>& recorded = read_.loans;
  keymap_ = read_keymap(dpy_);
  if (keymap_.rows.empty()) throw core::Error("the keyboard map cannot be read");
  leave_keyboards_keys(dpy_, read_, keymap_);
  const auto on_keyboard = [&](unsigned code) {
    return code >= keymap_.first && code - keymap_.first < keymap_.rows.size();
  };
  std::set<unsigned> held;
  std::vector<const Loan*> gone;
  for (const Loan& loan : recorded) {
    // No keycode of the keyboard: it only leaves the record.
    if (!on_keyboard(loan.keycode)) continue;
    const bool mine = me_ != nullptr && me_->made(loan.lender, loan.token);
    const LenderId id{loan.lender, loan.token};
    // Surveyed before the lock, so that it is held no longer than for a
    // plain loan; a lender that was alive then counts as alive (it goes back
    // next time), and one that came since is asked now.
    const bool alive = mine || survey_.alive.count(id) ||
                       (!survey_.gone.count(id) && Lender::alive(dpy_, loan.lender, loan.token));
    if (alive) {
      held.insert(loan.keycode);
      kept_[loan.keycode] = loan;
      held_by_others_ += mine ? 0 : 1;
    } else {
      gone.push_back(&loan);
    }
  }
  for (const Loan& loan : read_.others) {
    // Another key's loan holds its keycode while its lender lives: the
    // keycode is neither lent nor cleared here, and is waited for. One that
    // no live lender holds (any client can make up another key's part) holds
    // nothing: its keycode is lent where it is empty, and that key's next
    // call finds it given other keysyms and only drops the loan.
    const LenderId id{loan.lender, loan.token};
    const bool alive =
        survey_.alive.count(id) || (!survey_.gone.count(id) && Lender::alive(dpy_, loan.lender, loan.token));
    if (alive && held.insert(loan.keycode).second) ++held_by_others_;
  }
  for (const Loan* loan : gone) {
    if (held.count(loan->keycode)) continue;
    const std::vector<KeySym> now = keymap_.of(loan->keycode);
    // A keycode given other keysyms since (a keyboard layout loaded
    // meanwhile) is no longer the loan's: it only leaves the record.
    if (now.empty() || !left_by(now, *loan)) continue;
    if (!survey_.layout_asked) {
      // Its lender went after the survey: taken back by the next change.
      held.insert(loan->keycode);
      kept_[loan->keycode] = *loan;
      ++held_by_others_;
      continue;
    }
    // Only a keycode that the layout leaves empty can have been lent: the
    // record, which any client can write, may name a key of the keyboard
    // (and where the layout cannot be known, none is cleared).
    if (!survey_.layout_spares || !survey_.layout_spares->count(loan->keycode)) continue;
    reclaimed_[loan->keycode] = *loan;
    changes_[loan->keycode] = {};
  }
  for (size_t i = 0; i < keymap_.rows.size(); ++i) {
    const unsigned code = keymap_.first + static_cast<unsigned>(i);
    if (held.count(code)) continue;
    if (keymap_.empty_at(code) || reclaimed_.count(code)) free_.push_back(code);
  }
}

void LoanChange::lend(unsigned keycode, std::vector<KeySym> syms, bool bare) {
  changes_[keycode] = std::move(syms);
  if (bare) bare_.insert(keycode);
}

bool LoanChange::still_lent(unsigned keycode) const {
  auto kept = kept_.find(keycode);
  return kept != kept_.end() && left_by(keymap_.of(keycode), kept->second);
}

void LoanChange::give_back(unsigned keycode) {
  if (kept_.count(keycode) && !still_lent(keycode)) {
    // Clearing it would take the other program's key from under it.
    kept_.erase(keycode);
    changes_.erase(keycode);
    taken_.push_back(keycode);
    return;
  }
  changes_[keycode] = {};
}

bool LoanChange::commit() {
  auto loan_of = [&](unsigned code, std::vector<KeySym> syms) {
    return Loan{code, me_->window(), me_->token(), std::move(syms)};
  };
  // Before the keymap changes: the new loans, each with the keysyms its
  // keycode holds until then as well; the keycodes about to be cleared
  // still named.
  std::vector<Loan> before;
  // After: the loans as they now are.
  std::vector<Loan> after;
  std::set<unsigned> codes;
  for (const auto& [code, loan] : kept_) codes.insert(code);
  for (const auto& [code, loan] : reclaimed_) codes.insert(code);
  for (const auto& [code, syms] : changes_) codes.insert(code);
  for (unsigned code : codes) {
    auto change = changes_.find(code);
    const bool lent = change != changes_.end() && !change->second.empty();
    if (lent) {
      std::vector<KeySym> either = keymap_.of(code);
      for (KeySym ks : change->second) {
        if (std::find(either.begin(), either.end(), ks) == either.end()) either.push_back(ks);
      }
      before.push_back(loan_of(code, either));
      after.push_back(loan_of(code, change->second));
      continue;
    }
    auto kept = kept_.find(code);
    auto reclaimed = reclaimed_.find(code);
    const Loan* loan = kept != kept_.end()         ? &kept->second
                       : reclaimed != reclaimed_.end() ? &reclaimed->second
                                                       : nullptr;
    if (loan == nullptr) continue;
    before.push_back(*loan);
    if (change == changes_.end()) after.push_back(*loan);
  }
  std::vector<KeycodeChange> keymap_changes;
  for (const auto& [code, syms] : changes_) {
    // A keycode that a keypad keysym's loan may have left bare is left to
    // the compatibility map again as it changes.
    auto pointer = [](const std::vector<KeySym>& of) { return std::any_of(of.begin(), of.end(), pointer_keysym); };
    auto kept = kept_.find(code);
    auto reclaimed = reclaimed_.find(code);
    const bool was_bare = (kept != kept_.end() && pointer(kept->second.syms)) ||
                          (reclaimed != reclaimed_.end() && pointer(reclaimed->second.syms));
    keymap_changes.push_back({code, syms, bare_.count(code) > 0, was_bare});
  }
  if (before != read_.loans || read_.strays) write_loans(dpy_, before, read_.read);
  // Each keycode must still hold, right before the write, what the read
  // under the lock found: a VNC server gives its user's character an empty
  // keycode by itself, between any two requests of ours.
  auto stands = [&](unsigned code, const std::vector<KeySym>& now) {
    auto kept = kept_.find(code);
    if (kept != kept_.end()) return left_by(now, kept->second);
    auto reclaimed = reclaimed_.find(code);
    if (reclaimed != reclaimed_.end()) return left_by(now, reclaimed->second);
    return now.empty();
  };
  const std::vector<unsigned> left = write_keymap(dpy_, keymap_changes, stands);
  for (unsigned code : left) {
    // Left as the other program set it, and out of the record.
    std::erase_if(after, [&](const Loan& loan) { return loan.keycode == code; });
    const bool lent = !changes_[code].empty();
    if (kept_.count(code)) {
      taken_.push_back(code);
    } else if (lent) {
      refused_.push_back(code);
    }
  }
  if (after != before) write_loans(dpy_, after, read_.read);
  XSync(dpy_, False);
  drop_mapping_notices(dpy_);
  return keymap_changes.size() > left.size();
}

}  // namespace qv::input
