#include "input/keys/keyboard_map.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "core/errors.hpp"
#include "core/fork_renewed.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/window_manager_answer.hpp"
#include "input/keys/keymap_access.hpp"
#include "input/keys/unread_loans.hpp"

namespace qv::input {

namespace {

// How long the window manager may take to reload its keyboard after the
// lent keycodes are given back.
constexpr double kWindowManagerTimeoutSeconds = 2.0;
// How long a call waits for other processes to give back keycodes when
// they hold every one, and how often it looks.
constexpr double kOthersWaitSeconds = 30.0;
constexpr double kOthersPollSeconds = 0.05;

const char* const kNoSpareKeycode = "the keyboard has no spare keycode to type a character it lacks";

}  // namespace

std::mutex& spare_keys_mutex() {
  // Held for the whole of a typing call: a worker forked meanwhile types too.
  static auto* m = new core::ForkRenewed<std::mutex>();
  return m->get();
}

std::vector<KeySym> upcoming(const std::vector<KeySym>& lacking, size_t from, size_t capacity) {
  std::vector<KeySym> out;
  std::unordered_set<KeySym> seen;
  for (size_t i = from; i < lacking.size() && out.size() < capacity; ++i) {
    if (lacking[i] != 0 && seen.insert(lacking[i]).second) out.push_back(lacking[i]);
  }
  return out;
}

KeyboardMap KeyboardMap::fetch(Display* dpy) {
  KeyboardMap map;
  std::unordered_set<unsigned> lent;
  LoanRecord loans = read_loans(dpy);
  map.loans_to_look_at_ = !loans.loans.empty() || loans.strays;
  for (const Loan& loan : loans.loans) lent.insert(loan.keycode);
  // Read after the record: a keycode is cleared before its loan leaves it.
  const KeymapRows keymap = read_keymap(dpy);
  leave_keyboards_keys(dpy, loans, keymap);
  for (const auto& theirs : loans.theirs) lent.insert(theirs.first);
  for (size_t i = 0; i < keymap.rows.size(); ++i) {
    const unsigned code = keymap.first + static_cast<unsigned>(i);
    const std::vector<KeySym>& row = keymap.rows[i];
    map.per_code_ = static_cast<int>(row.size());
    if (lent.count(code)) {
      ++map.lent_;  // the record may name keycodes the keyboard does not have
      if (loans.theirs.count(code)) {
        for (KeySym ks : keymap.of(code)) map.theirs_.try_emplace(ks, code);
      }
      continue;
    }
    if (keymap.empty_at(code)) {
      map.spare_.push_back(code);
      continue;
    }
    for (size_t level = 0; level < std::min<size_t>(row.size(), 2); ++level) {
      // A one-level key lists its keysym once; Xlib reads the missing
      // second level as the same keysym.
      const KeySym ks = row[level];
      if (ks == NoSymbol) continue;
      map.places_.try_emplace(ks, KeyPlace{code, static_cast<int>(level)});
    }
  }
  return map;
}

std::optional<KeyPlace> KeyboardMap::find(KeySym ks) const {
  auto it = places_.find(ks);
  if (it == places_.end()) return std::nullopt;
  return it->second;
}

std::optional<unsigned> KeyboardMap::lent_to_another_key(KeySym ks) const {
  auto it = theirs_.find(ks);
  if (it == theirs_.end()) return std::nullopt;
  return it->second;
}

SpareKeys::SpareKeys(double settle_s, std::unordered_set<KeySym> alone, KeyReader* reader,
                     core::InterruptCheck check, bool bare_pointer_keys)
    : settle_s_(settle_s),
      alone_(std::move(alone)),
      bare_pointer_keys_(bare_pointer_keys),
      reader_(reader),
      check_(std::move(check)) {
  changed_keymap_ = give_back_read();
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  map_ = KeyboardMap::fetch(dpy);
  if (map_.loans_to_look_at()) {
    // Some may be a gone process's: taken back before the keys are looked
    // up, so that none is typed on a keycode about to be cleared. What no
    // typing call writes leaves the record.
    LoanChange change(dpy, nullptr, check_);
    changed_keymap_ = change.commit() || changed_keymap_;
    // The record may have changed without the keymap: loans it no longer
    // names are keys of the keyboard again.
    map_ = KeyboardMap::fetch(dpy);
  }
  // Every keycode that is spare or lent can be ours in time.
  keycodes_ = map_.spare_keycodes().size() + map_.lent_keycodes();
}

SpareKeys::~SpareKeys() {
  try {
    if (!used_.empty()) {
      // Unwinding (an error, Ctrl-C, a signal held back): the call ends at
      // once, with a look whether the keys are read by now; where they are
      // not, the keycodes stay lent as when it times out.
      if (keys_read({}, true)) {
        clear_all({});
      } else {
        keep_lent();
      }
    }
  } catch (...) {
    // The display went away: nothing is left to restore.
  }
  // Its loans, if any were left, are now a gone lender's.
  lender_.reset();
  if (!changed_keymap_ || (hold_ && hold_->ending())) return;
  try {
    // Clicks that follow the call are not held back while the window manager
    // reloads its keyboard.
    desktop::x11::window_manager_caught_up(kWindowManagerTimeoutSeconds);
  } catch (...) {
  }
}

void SpareKeys::finish() {
  if (used_.empty()) return;
  if (!keys_read(wait_check())) not_read();
  clear_all(wait_check());
}

std::optional<KeyPlace> SpareKeys::lent(KeySym ks) const {
  auto it = lent_.find(ks);
  if (it == lent_.end()) return std::nullopt;
  return it->second;
}

void SpareKeys::stop_if_ending() const {
  if (hold_ && hold_->ending()) throw core::Interrupted();
}

core::InterruptCheck SpareKeys::wait_check() const {
  return [this] {
    stop_if_ending();
    if (check_) check_();
  };
}

bool SpareKeys::keys_read(const core::InterruptCheck& check, bool unwinding) const {
  const auto settled = last_use_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(settle_s_));
  if (reader_ != nullptr) {
    return unwinding ? reader_->read_by_now_or_settled(settled) : reader_->read_or_settled(settled, check);
  }
  std::this_thread::sleep_until(settled);
  return true;
}

void SpareKeys::clear_all(const core::InterruptCheck& check) {
  desktop::x11::DisplayLock lock;
  LoanChange change(lock.display(), lender_.get(), check);
  for (unsigned code : used_) change.give_back(code);
  used_.clear();
  lent_.clear();
  changed_keymap_ = change.commit() || changed_keymap_;
  if (!change.taken().empty()) taken_from_under(change.taken());
}

void SpareKeys::forget(const std::vector<unsigned>& keycodes) {
  std::erase_if(used_, [&](unsigned code) {
    return std::find(keycodes.begin(), keycodes.end(), code) != keycodes.end();
  });
  std::erase_if(lent_, [&](const auto& lent) {
    return std::find(keycodes.begin(), keycodes.end(), lent.second.keycode) != keycodes.end();
  });
}

void SpareKeys::taken_from_under(const std::vector<unsigned>& keycodes) {
  std::string named;
  for (unsigned code : keycodes) named += (named.empty() ? "" : ", ") + std::to_string(code);
  throw core::Error("another program gave keycode " + named +
                    ", lent to characters the keyboard lacks, keysyms of its own while the call typed on it "
                    "(a VNC server, an xmodmap): the characters typed on it may have arrived as others; it is left "
                    "as that program set it, and nothing more is typed");
}

void SpareKeys::keep_lent() {
  keep_unread(std::move(lender_), std::move(used_), reader_->window());
  used_.clear();
  lent_.clear();
}

void SpareKeys::not_read() {
  keep_lent();
  reader_->not_read("the keys it has still to read keep their lent keycodes until it does; nothing more is typed");
}

void SpareKeys::lend(const std::vector<KeySym>& wanted) {
  if (keycodes_ == 0) throw core::Error(kNoSpareKeycode);
  auto not_lent = [&] {
    std::vector<KeySym> todo;
    std::unordered_set<KeySym> seen;
    for (KeySym ks : wanted) {
      if (lent_.count(ks) || !seen.insert(ks).second) continue;
      todo.push_back(ks);
    }
    return todo;
  };
  const std::vector<KeySym> asked = not_lent();
  if (asked.empty()) return;
  // From here on keycodes may be lent: the process may not end before they
  // are given back, and the call may wait for the application to read its
  // keys.
  if (!hold_) hold_.emplace();
  if (reader_ != nullptr) reader_->watch();
  bool recycle = false;
  core::Deadline others_done(kOthersWaitSeconds);
  for (;;) {
    stop_if_ending();
    {
      desktop::x11::DisplayLock lock;
      if (!lender_) lender_ = std::make_unique<Lender>(lock.display());
      LoanChange change(lock.display(), lender_.get(), wait_check());
      std::vector<unsigned> free = change.free_keycodes();
      std::vector<unsigned> recycled;
      if (recycle) {
        // Every keycode of ours is taken back and given its new keysyms in
        // the same change; those left over are cleared in it. One that
        // another program has given keysyms of its own is left to it.
        for (unsigned code : used_) {
          if (change.still_lent(code)) {
            recycled.push_back(code);
          } else {
            change.give_back(code);
          }
        }
        if (!change.taken().empty()) {
          used_ = recycled;  // given back as the call unwinds
          changed_keymap_ = change.commit() || changed_keymap_;
          taken_from_under(change.taken());
        }
        free.insert(free.end(), recycled.begin(), recycled.end());
        std::sort(free.begin(), free.end());
        used_.clear();
        lent_.clear();
      }
      if (!free.empty()) {
        const std::vector<KeySym> todo = not_lent();
        std::vector<KeySym> pending;  // one keysym waiting for a partner
        // Handed out from the bottom: a VNC server that finds no key for a
        // character its user typed (Xvnc, x11vnc) gives it the highest empty
        // keycode, and their application may not have read that key yet
        // when the keycode looks empty again (Xvnc's keysym is gone from the
        // keymap as soon as another device, XTest, types).
        size_t next = 0;
        auto take = [&](std::vector<KeySym> syms) {
          const unsigned code = free[next++];
          used_.push_back(code);
          for (size_t level = 0; level < syms.size(); ++level) {
            lent_.emplace(syms[level], KeyPlace{code, static_cast<int>(level)});
          }
          const bool bare =
              bare_pointer_keys_ && std::any_of(syms.begin(), syms.end(), pointer_keysym);
          change.lend(code, std::move(syms), bare);
        };
        for (KeySym ks : todo) {
          if (next == free.size()) break;
          if (alone_.count(ks)) {
            // The first keysym asked for comes first.
            if (!pending.empty() && free.size() - next == 1) break;
            take({ks});
          } else if (pending.empty()) {
            pending.push_back(ks);
          } else {
            take({pending[0], ks});
            pending.clear();
          }
        }
        if (!pending.empty() && next < free.size()) take({pending[0]});
        for (size_t i = next; i < free.size(); ++i) {
          if (std::find(recycled.begin(), recycled.end(), free[i]) != recycled.end()) {
            change.give_back(free[i]);
          }
        }
        changed_keymap_ = change.commit() || changed_keymap_;
        if (!change.taken().empty()) {
          forget(change.taken());  // theirs now: not cleared as the call unwinds
          taken_from_under(change.taken());
        }
        if (change.refused().empty()) break;
        // Their keysyms go on other keycodes, read afresh; ours stay as
        // they are.
        forget(change.refused());
        recycle = false;
        continue;
      }
      if (used_.empty() && (change.held_by_others() == 0 || others_done.expired())) {
        throw core::Error(change.held_by_others() == 0
                              ? std::string(kNoSpareKeycode)
                              : std::string(kNoSpareKeycode) + ": other programs hold every one");
      }
    }
    if (!used_.empty()) {
      if (!keys_read(wait_check())) not_read();
      recycle = true;
    } else {
      // Other processes hold them all: they give them back when their own
      // typing ends.
      core::interruptible_sleep(kOthersPollSeconds, wait_check());
    }
  }
  if (!lent_.count(asked.front())) throw core::Error(kNoSpareKeycode);
  // The keys come right after the new keysyms: an application that has not
  // yet read the change of its keymap (Chromium) would find no keysym on
  // the keycode and drop the character.
  if (reader_ != nullptr && reader_->read_all(wait_check()) == KeyReader::Reading::Late) not_read();
}

}  // namespace qv::input
