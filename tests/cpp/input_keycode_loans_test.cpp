// Loans of spare keycodes as the server records them: what a lender that has
// gone left behind, at each point where it may have been killed, is taken
// back by the next typing call; a live lender's loans, and another records
// key's, are left alone; and a lending names every keycode it lends with the
// keysyms it gave it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "input/keys/keyboard_map.hpp"
#include "input/keys/keycode_loans.hpp"
#include "input/keys/keymap_access.hpp"
#include "input/records/record_seal.hpp"
#include "pinged_window.hpp"

namespace qv::input {
namespace {

constexpr KeySym kZhong = 0x01004E2D, kWen = 0x01006587, kZi = 0x01005B57, kFu = 0x01007B26;
constexpr KeySym kOther = 0x01005555;

std::vector<KeySym> on_keycode(unsigned code) {
  desktop::x11::DisplayLock lock;
  return read_keymap(lock.display()).of(code);
}

std::optional<Loan> loan_of(unsigned code) {
  desktop::x11::DisplayLock lock;
  for (const Loan& loan : read_loans(lock.display()).loans) {
    if (loan.keycode == code) return loan;
  }
  return std::nullopt;
}

// The next typing call: it takes back what gone lenders left as it starts.
void next_typing_call() {
  std::lock_guard typist(spare_keys_mutex());
  SpareKeys spare(0.15);
}

struct LeftBehind {
  std::string name;
  std::vector<KeySym> recorded;  // the keysyms the loan names
  std::vector<KeySym> on_key;    // what the keycode holds
  bool lender_alive;
  std::vector<KeySym> then_on_key;  // what it holds once the next call has started
  bool then_recorded;
  // The loan names the keycode of this key of the keyboard (which holds
  // what it holds) instead of a spare one.
  KeySym key_of_keyboard = NoSymbol;
  // Who the record names as the lender: the lender, or a window no typing
  // call lends with (written by another client).
  enum class Named { Lender, Root, NoWindow } named = Named::Lender;
  // How the record is sealed: as a typing call of this records key seals
  // it; by another client, which cannot make the seal, with this key's id;
  // by a process of another records key (another user's), whose loans are
  // its own processes' to take back.
  enum class Seal { Ours, MadeUp, AnotherKeys } seal = Seal::Ours;
};

constexpr const char* kRecord = "QV_LENT_KEYCODES";

// The record as write_loans() writes it, with a seal made up or another
// key's id.
void write_not_ours(Display* dpy, const std::vector<Loan>& loans, LeftBehind::Seal seal) {
  std::vector<long> content;
  for (const Loan& loan : loans) {
    content.insert(content.end(), {static_cast<long>(loan.keycode), static_cast<long>(loan.lender),
                                   static_cast<long>(loan.token >> 32), static_cast<long>(loan.token & 0xFFFFFFFFu)});
    for (size_t k = 0; k < 4; ++k) content.push_back(k < loan.syms.size() ? static_cast<long>(loan.syms[k]) : 0L);
  }
  std::vector<long> items = sealed_segment(kRecord, 1, content);
  if (seal == LeftBehind::Seal::MadeUp) {
    std::fill(items.end() - kSealItems, items.end(), 0x5EA1);
  } else {
    items[0] ^= 1;
  }
  XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, kRecord, False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
}

std::vector<unsigned long> record_now() {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  return desktop::x11::long_property(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, kRecord, False), XA_CARDINAL);
}

class KeycodeLoans : public ::testing::TestWithParam<LeftBehind> {};

TEST_P(KeycodeLoans, TheNextTypingCallTakesBackWhatAGoneLenderLeft) {
  const LeftBehind& c = GetParam();
  unsigned code = 0;
  size_t spare_before = 0;
  std::optional<Lender> lender;
  {
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    const KeyboardMap map = KeyboardMap::fetch(dpy);
    ASSERT_FALSE(map.spare_keycodes().empty());
    ASSERT_EQ(map.lent_keycodes(), 0u);
    spare_before = map.spare_keycodes().size();
    code = map.spare_keycodes().back();
    if (c.key_of_keyboard != NoSymbol) {
      ASSERT_TRUE(map.find(c.key_of_keyboard).has_value());
      code = map.find(c.key_of_keyboard)->keycode;
    }
    lender.emplace(dpy);
    const Window named = c.named == LeftBehind::Named::Lender ? lender->window()
                         : c.named == LeftBehind::Named::Root ? DefaultRootWindow(dpy)
                                                               : None;
    const Loan loan{code, named, lender->token(), c.recorded};
    if (c.seal == LeftBehind::Seal::Ours) {
      write_loans(dpy, {loan}, {});
    } else {
      write_not_ours(dpy, {loan}, c.seal);
    }
    if (c.key_of_keyboard == NoSymbol) write_keymap(dpy, {{code, c.on_key}});
    XSync(dpy, False);
    drop_mapping_notices(dpy);
  }
  // Its window gone, as the server destroys it with a dead lender's
  // connection.
  if (!c.lender_alive) lender.reset();
  const std::vector<unsigned long> written = record_now();

  next_typing_call();
  EXPECT_EQ(on_keycode(code), c.then_on_key);
  EXPECT_EQ(loan_of(code).has_value(), c.then_recorded);
  if (c.seal == LeftBehind::Seal::AnotherKeys) {
    // Left as it is for that key's processes, and no key of the keyboard.
    EXPECT_EQ(record_now(), written);
    desktop::x11::DisplayLock lock;
    const KeyboardMap map = KeyboardMap::fetch(lock.display());
    EXPECT_FALSE(map.find(c.then_on_key.front()).has_value());
    const auto& spare = map.spare_keycodes();
    EXPECT_EQ(std::find(spare.begin(), spare.end(), code), spare.end());
  }

  {
    desktop::x11::DisplayLock lock;
    write_loans(lock.display(), {}, {});
    if (c.key_of_keyboard == NoSymbol) write_keymap(lock.display(), {{code, {}}});
    XSync(lock.display(), False);
    drop_mapping_notices(lock.display());
    EXPECT_EQ(KeyboardMap::fetch(lock.display()).spare_keycodes().size(), spare_before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AtEachPoint, KeycodeLoans,
    ::testing::Values(
        LeftBehind{"KilledWhileTyping", {kZhong, kWen}, {kZhong, kWen}, false, {}, false},
        // The loan of new keysyms is recorded together with the ones they
        // replace before the keycode is changed.
        LeftBehind{"KilledBetweenRecordingANewLoanAndLending", {kZhong, kWen, kZi, kFu}, {kZhong, kWen},
                   false, {}, false},
        LeftBehind{"KilledBeforeItsFirstLending", {kZhong, kWen}, {}, false, {}, false},
        // A keycode is cleared before its loan leaves the record.
        LeftBehind{"KilledBetweenClearingAndTheRecord", {kZi}, {}, false, {}, false},
        // A keyboard layout loaded meanwhile gave the keycode a key of its
        // own: it is no longer the loan's to clear.
        LeftBehind{"TheKeycodeWasGivenAnotherKeysymSince", {kZhong, kWen}, {kOther}, false, {kOther},
                   false},
        LeftBehind{"TheLenderIsAlive", {kZhong, kWen}, {kZhong, kWen}, true, {kZhong, kWen}, true},
        // Written by another client: a keycode that the layout gives a key
        // was never lent, whatever the record says.
        LeftBehind{"TheRecordNamesAKeyOfTheKeyboard", {XK_a, XK_A}, {}, false, {XK_a, XK_A}, false,
                   XK_a},
        // Nor is a keycode lent by a window that no typing call lends with:
        // the user's own binding of a spare keycode stays.
        LeftBehind{"TheRecordNamesTheRootWindow", {kZhong, kWen}, {kZhong, kWen}, false, {kZhong, kWen},
                   false, NoSymbol, LeftBehind::Named::Root},
        LeftBehind{"TheRecordNamesNoWindow", {kZhong, kWen}, {kZhong, kWen}, false, {kZhong, kWen}, false,
                   NoSymbol, LeftBehind::Named::NoWindow},
        // Nor by a lender whose record has no seal, however real the lender.
        LeftBehind{"TheRecordIsNotSealed", {kZhong, kWen}, {kZhong, kWen}, false, {kZhong, kWen}, false,
                   NoSymbol, LeftBehind::Named::Lender, LeftBehind::Seal::MadeUp},
        // A loan of another records key is that key's to take back: its
        // keycode stays lent, and its record as it is.
        LeftBehind{"AnotherKeysLenderHasGone", {kZhong, kWen}, {kZhong, kWen}, false, {kZhong, kWen}, false,
                   NoSymbol, LeftBehind::Named::Lender, LeftBehind::Seal::AnotherKeys}),
    [](const ::testing::TestParamInfo<LeftBehind>& info) { return info.param.name; });

// A part under another key's id, which any client can make up, holds a
// spare keycode only while its lender lives: one that names every spare
// keycode under a lender that has gone, or under a window of no lender, keeps
// none from being lent, and is written back as it was. A live lender's
// keycodes are left to it.
TEST(KeycodeLoan, AnotherKeysLoansHoldKeycodesOnlyUnderALiveLender) {
  struct Case {
    const char* what;
    enum class Lent { Gone, NoWindow, Alive } lender;
  };
  for (const Case& c : {Case{"a lender that has gone", Case::Lent::Gone},
                        Case{"a window of no lender", Case::Lent::NoWindow},
                        Case{"a live lender", Case::Lent::Alive}}) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned> spare;
    std::optional<Lender> theirs;
    std::vector<Loan> named;
    {
      desktop::x11::DisplayLock lock;
      Display* dpy = lock.display();
      spare = KeyboardMap::fetch(dpy).spare_keycodes();
      ASSERT_GE(spare.size(), 2u);
      theirs.emplace(dpy);
      const Window window = c.lender == Case::Lent::NoWindow ? 0x1FFF0001 : theirs->window();
      // A live lender's loans leave one keycode out, for this call to lend.
      const size_t count = c.lender == Case::Lent::Alive ? spare.size() - 1 : spare.size();
      for (size_t i = 0; i < count; ++i) named.push_back(Loan{spare[i], window, theirs->token(), {kOther}});
      write_not_ours(dpy, named, LeftBehind::Seal::AnotherKeys);
      XSync(dpy, False);
    }
    if (c.lender != Case::Lent::Alive) theirs.reset();
    const std::vector<unsigned long> written = record_now();
    {
      std::lock_guard typist(spare_keys_mutex());
      SpareKeys keys(0.15);
      keys.lend({kZhong});
      const auto place = keys.lent(kZhong);
      ASSERT_TRUE(place.has_value());
      if (c.lender == Case::Lent::Alive) {
        EXPECT_EQ(place->keycode, spare.back());
      }
      EXPECT_EQ(on_keycode(place->keycode), std::vector<KeySym>{kZhong});
    }
    EXPECT_EQ(record_now(), written);
    for (unsigned code : spare) EXPECT_TRUE(on_keycode(code).empty()) << code;
    theirs.reset();
    desktop::x11::DisplayLock lock;
    write_loans(lock.display(), {}, {});
    XSync(lock.display(), False);
  }
}

// A keycode lent again in a later batch may get another number of keysyms
// than it held: one after a pair (the last of an odd count), a pair after one
// (a character typed with Shift held).
TEST(KeymapWrite, AKeycodeThatHeldKeysymsTakesAnotherNumberOfThem) {
  const std::vector<KeySym> pair{kZhong, kWen}, one{kZi};
  for (const auto& [before, after] : {std::pair{pair, one}, std::pair{one, pair}}) {
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    const std::vector<unsigned> spare = KeyboardMap::fetch(dpy).spare_keycodes();
    ASSERT_GE(spare.size(), 2u);
    const unsigned code = spare.back(), other = spare.front();
    auto write = [&](const std::vector<KeycodeChange>& changes) {
      write_keymap(dpy, changes);
      XSync(dpy, False);
      drop_mapping_notices(dpy);
    };
    // Two keycodes at a time: the change that a batch makes.
    write({{code, before}, {other, {kFu}}});
    write({{code, after}, {other, {}}});
    EXPECT_EQ(read_keymap(dpy).of(code), after);
    EXPECT_TRUE(read_keymap(dpy).of(other).empty());
    write({{code, {}}, {other, {}}});
    EXPECT_EQ(KeyboardMap::fetch(dpy).spare_keycodes(), spare);
  }
}

// Another program (a VNC server for its user's character) gives a free
// keycode a key of its own between a change's read and its write: the change
// leaves that keycode to it and out of the record, and lends the others;
// through the core request (one keycode) and the keyboard extension's.
TEST(KeycodeLoan, AKeycodeFilledBetweenTheReadAndTheWriteIsLeftToItsFiller) {
  const std::vector<KeySym> theirs{XK_eacute, XK_Eacute};
  for (const bool several : {false, true}) {
    std::lock_guard typist(spare_keys_mutex());
    std::optional<Lender> me;
    unsigned filled = 0, other = 0;
    {
      desktop::x11::DisplayLock lock;
      Display* dpy = lock.display();
      me.emplace(dpy);
      LoanChange change(dpy, &*me);
      ASSERT_GE(change.free_keycodes().size(), 2u);
      filled = change.free_keycodes()[0];
      other = change.free_keycodes()[1];
      change.lend(filled, {kZhong, kWen});
      if (several) change.lend(other, {kZi});
      Display* filler = XOpenDisplay(nullptr);
      ASSERT_NE(filler, nullptr);
      ::KeySym syms[2] = {XK_eacute, XK_Eacute};
      XChangeKeyboardMapping(filler, static_cast<int>(filled), 2, syms, 1);
      XCloseDisplay(filler);
      EXPECT_EQ(change.commit(), several);
      EXPECT_EQ(change.refused(), std::vector<unsigned>{filled});
      EXPECT_TRUE(change.taken().empty());
      EXPECT_EQ(read_keymap(dpy).of(filled), theirs);
      std::vector<unsigned> recorded;
      for (const Loan& loan : read_loans(dpy).loans) recorded.push_back(loan.keycode);
      EXPECT_EQ(recorded, several ? std::vector<unsigned>{other} : std::vector<unsigned>{});
      EXPECT_EQ(read_keymap(dpy).of(other), several ? std::vector<KeySym>{kZi} : std::vector<KeySym>{});
      LoanChange back(dpy, &*me);
      if (several) back.give_back(other);
      back.commit();
      write_keymap(dpy, {{filled, {}}});
      XSync(dpy, False);
      drop_mapping_notices(dpy);
    }
    EXPECT_TRUE(on_keycode(other).empty());
  }
}

TEST(KeycodeLoan, EveryLentKeycodeIsRecordedWithItsKeysymsUntilGivenBack) {
  std::vector<unsigned> lent;
  {
    std::lock_guard typist(spare_keys_mutex());
    SpareKeys spare(0.15, {kFu});
    spare.lend({kZhong, kWen, kZi, kFu});
    for (KeySym ks : {kZhong, kWen, kZi, kFu}) {
      const auto place = spare.lent(ks);
      ASSERT_TRUE(place.has_value());
      const auto loan = loan_of(place->keycode);
      ASSERT_TRUE(loan.has_value());
      EXPECT_EQ(loan->syms, on_keycode(place->keycode));
      EXPECT_NE(std::find(loan->syms.begin(), loan->syms.end(), ks), loan->syms.end());
      lent.push_back(place->keycode);
    }
    desktop::x11::DisplayLock lock;
    const KeyboardMap map = KeyboardMap::fetch(lock.display());
    EXPECT_FALSE(map.find(kZhong).has_value()) << "a lent keycode is no key of the keyboard";
    EXPECT_EQ(map.lent_keycodes(), 3u);  // two pairs, and Fu alone
  }
  for (unsigned code : lent) {
    EXPECT_TRUE(on_keycode(code).empty());
    EXPECT_FALSE(loan_of(code).has_value());
  }
}

// An application that answers pings and stops reading keeps the keycodes
// lent to its keys: given back, they would give it nothing when it reads
// them. The call raises instead of returning as if they had arrived, and the
// next one gives them back once the application has answered.
TEST(KeycodeLoan, KeycodesLentToAProgramThatHasNotReadThemStayLentUntilItHas) {
  qv::testing::Pinged window;
  KeyReader reader = KeyReader::of_window(window.id());
  unsigned code = 0;
  {
    std::lock_guard typist(spare_keys_mutex());
    SpareKeys spare(0.15, {}, &reader);
    spare.lend({kZhong});
    code = spare.lent(kZhong)->keycode;
    spare.touched();
    window.silent = true;
    try {
      spare.finish();
      ADD_FAILURE() << "returned as if the keys had been read";
    } catch (const core::Timeout& e) {
      EXPECT_NE(std::string(e.what()).find("did not read the typed keys"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(on_keycode(code), std::vector<KeySym>{kZhong});
  EXPECT_TRUE(loan_of(code).has_value());
  window.silent = false;
  next_typing_call();
  EXPECT_TRUE(on_keycode(code).empty());
  EXPECT_FALSE(loan_of(code).has_value());
}

}  // namespace
}  // namespace qv::input
