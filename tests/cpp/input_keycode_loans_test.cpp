// Loans of spare keycodes as the server records them: what a lender that has
// gone left behind, at each point where it may have been killed, is taken
// back by the next typing call; a live lender's loans, and another records
// key's, are left alone, but no other key's part takes the keyboard's own
// keys; and a lending names every keycode it lends with the
// keysyms it gave it.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "input/keys/keyboard_layout.hpp"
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

// Another key's part was written back as it was and no spare keycode kept a
// keysym; the record goes for the next case.
void kept_as_written(const std::vector<unsigned long>& written, const std::vector<unsigned>& spare) {
  EXPECT_EQ(record_now(), written);
  for (unsigned code : spare) EXPECT_TRUE(on_keycode(code).empty()) << code;
  desktop::x11::DisplayLock lock;
  write_loans(lock.display(), {}, {});
  XSync(lock.display(), False);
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
    theirs.reset();
    kept_as_written(written, spare);
  }
}

// A part under another key's id that names keycodes of the keyboard's own
// (its Shift keys, or every keycode, each with the keysyms it holds) takes
// none of them, under a live lender or a gone one: no typing call lends a
// keycode that the layout gives a key. The keyboard's keys are found where
// they are, the spare keycodes named count as lent as before, and the part is
// written back as it was.
TEST(KeycodeLoan, AnotherKeysPartNamingTheKeyboardsOwnKeysTakesNoneOfThem) {
  struct Case {
    const char* what;
    bool every_keycode;
    bool alive;
  };
  for (const Case& c : {Case{"the Shift keys, a live lender", false, true},
                        Case{"the Shift keys, a lender that has gone", false, false},
                        Case{"every keycode, a live lender", true, true},
                        Case{"every keycode, a lender that has gone", true, false}}) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned> spare;
    std::optional<Lender> theirs;
    {
      desktop::x11::DisplayLock lock;
      Display* dpy = lock.display();
      spare = KeyboardMap::fetch(dpy).spare_keycodes();
      ASSERT_FALSE(spare.empty());
      theirs.emplace(dpy);
      const KeymapRows keymap = read_keymap(dpy);
      std::vector<Loan> named;
      for (size_t i = 0; i < keymap.rows.size(); ++i) {
        const unsigned code = keymap.first + static_cast<unsigned>(i);
        std::vector<KeySym> syms = keymap.of(code);
        const bool shift = std::find(syms.begin(), syms.end(), XK_Shift_L) != syms.end() ||
                           std::find(syms.begin(), syms.end(), XK_Shift_R) != syms.end();
        if (!c.every_keycode && !shift) continue;
        if (syms.empty()) syms = {kOther};
        if (syms.size() > 4) syms.resize(4);
        named.push_back(Loan{code, theirs->window(), theirs->token(), syms});
      }
      ASSERT_EQ(named.size(), c.every_keycode ? keymap.rows.size() : 2u);
      write_not_ours(dpy, named, LeftBehind::Seal::AnotherKeys);
      XSync(dpy, False);
    }
    if (!c.alive) theirs.reset();
    const std::vector<unsigned long> written = record_now();
    {
      desktop::x11::DisplayLock lock;
      const KeyboardMap map = KeyboardMap::fetch(lock.display());
      for (KeySym ks : {XK_Shift_L, XK_Shift_R, XK_a}) EXPECT_TRUE(map.find(ks).has_value()) << ks;
      EXPECT_EQ(map.lent_keycodes(), c.every_keycode ? spare.size() : 0u);
    }
    if (!(c.every_keycode && c.alive)) {
      // A live lender of every spare keycode would be waited for.
      std::lock_guard typist(spare_keys_mutex());
      SpareKeys keys(0.15);
      keys.lend({kZhong});
      ASSERT_TRUE(keys.lent(kZhong).has_value());
    }
    theirs.reset();
    kept_as_written(written, spare);
  }
}

// The keymap loaded anew under names of keycodes and symbols that the server
// has no files of, as a keymap compiled from a file of the user's own is, for
// as long as it lives: the layout cannot be built. The layout as it was is
// loaded back after, from the components it names, as setxkbmap loads one.
class UnbuildableLayout {
 public:
  explicit UnbuildableLayout(Display* dpy) : dpy_(dpy) {
    XkbDescPtr xkb = XkbAllocKeyboard();
    if (xkb == nullptr) return;
    if (XkbGetNames(dpy_, kComponents, xkb) == Success && xkb->names != nullptr) {
      for (Atom name : {xkb->names->keycodes, xkb->names->types, xkb->names->compat, xkb->names->symbols}) {
        char* text = name == None ? nullptr : XGetAtomName(dpy_, name);
        names_.push_back(text == nullptr ? std::string() : text);
        if (text != nullptr) XFree(text);
      }
    }
    XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
    const char* display = std::getenv("DISPLAY");
    if (names_.size() != 4 || display == nullptr || !xkbcomp({"-xkb", display, saved_})) return;
    std::ifstream in(saved_);
    std::stringstream text;
    text << in.rdbuf();
    std::string keymap = text.str();
    for (const std::string component : {"xkb_keycodes \"", "xkb_symbols \""}) {
      const size_t at = keymap.find(component);
      if (at == std::string::npos) return;
      const size_t from = at + component.size();
      keymap.replace(from, keymap.find('"', from) - from, "qv_test_no_such_component");
    }
    std::ofstream(renamed_) << keymap;
    loaded_ = xkbcomp({renamed_, display});
  }
  ~UnbuildableLayout() {
    if (loaded_) {
      XkbComponentNamesRec names{};
      names.keycodes = names_[0].data();
      names.types = names_[1].data();
      names.compat = names_[2].data();
      names.symbols = names_[3].data();
      XkbDescPtr back = XkbGetKeyboardByName(dpy_, XkbUseCoreKbd, &names, XkbGBN_AllComponentsMask, 0, True);
      if (back != nullptr) XkbFreeKeyboard(back, XkbAllComponentsMask, True);
      XSync(dpy_, False);
      drop_mapping_notices(dpy_);
    }
    std::remove(saved_.c_str());
    std::remove(renamed_.c_str());
  }
  UnbuildableLayout(const UnbuildableLayout&) = delete;
  UnbuildableLayout& operator=(const UnbuildableLayout&) = delete;
  bool loaded() const { return loaded_; }

 private:
  static constexpr unsigned kComponents =
      XkbKeycodesNameMask | XkbTypesNameMask | XkbCompatNameMask | XkbSymbolsNameMask;

  static bool xkbcomp(std::vector<std::string> args) {
    args.insert(args.begin(), {"xkbcomp", "-w", "0"});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/usr/bin/xkbcomp", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  Display* dpy_;
  std::vector<std::string> names_;
  std::string saved_ = ::testing::TempDir() + "keymap-as-it-was.xkb";
  std::string renamed_ = ::testing::TempDir() + "keymap-renamed.xkb";
  bool loaded_ = false;
};

// Where the layout cannot be built, another key's part holds a keycode only
// while everything on it is a keysym that the part names for it: a live
// lender's loan does, and so does a part naming the Shift keys with what they
// hold, which then stops a keystroke that needs Shift rather than let it be
// typed beside; a part naming them with keysyms they do not hold takes
// neither.
TEST(KeycodeLoan, WhereTheLayoutCannotBeBuiltAnotherKeysPartHoldsOnlyKeycodesThatHoldWhatItNames) {
  for (const bool what_they_hold : {true, false}) {
    SCOPED_TRACE(what_they_hold ? "the Shift keys named with what they hold" : "the Shift keys named with another");
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    const std::vector<unsigned> spare = KeyboardMap::fetch(dpy).spare_keycodes();
    ASSERT_FALSE(spare.empty());
    Lender theirs(dpy);
    const KeymapRows keymap = read_keymap(dpy);
    std::vector<Loan> named{Loan{spare.back(), theirs.window(), theirs.token(), {kZi}}};
    std::vector<unsigned> shifts;
    for (KeySym shift : {XK_Shift_L, XK_Shift_R}) {
      const unsigned code = KeyboardMap::fetch(dpy).find(shift)->keycode;
      shifts.push_back(code);
      named.push_back(Loan{code, theirs.window(), theirs.token(),
                           what_they_hold ? keymap.of(code) : std::vector<KeySym>{kOther}});
    }
    write_not_ours(dpy, named, LeftBehind::Seal::AnotherKeys);
    XSync(dpy, False);
    {
      UnbuildableLayout unbuildable(dpy);
      ASSERT_TRUE(unbuildable.loaded());
      // Their live loan's keysym on its keycode.
      write_keymap(dpy, {{spare.back(), {kZi}}});
      XSync(dpy, False);
      drop_mapping_notices(dpy);
      const KeyboardMap map = KeyboardMap::fetch(dpy);
      EXPECT_FALSE(map.find(kZi).has_value());
      EXPECT_EQ(map.lent_to_another_key(kZi), spare.back());
      EXPECT_EQ(map.lent_keycodes(), what_they_hold ? 3u : 1u);
      EXPECT_EQ(map.find(XK_Shift_L).has_value(), !what_they_hold);
      EXPECT_EQ(map.lent_to_another_key(XK_Shift_L),
                what_they_hold ? std::optional<unsigned>(shifts[0]) : std::nullopt);
    }
    XSync(dpy, False);
    drop_mapping_notices(dpy);
    EXPECT_TRUE(read_keymap(dpy).of(spare.back()).empty());
    EXPECT_TRUE(keycodes_empty_in_layout(dpy).has_value()) << "the layout was not loaded back";
    write_loans(dpy, {}, {});
    XSync(dpy, False);
    drop_mapping_notices(dpy);
  }
}

// The changes made, as a change of loans makes them (write_keymap raises
// where the server refused them).
void made(Display* dpy, const std::vector<KeycodeChange>& changes) {
  write_keymap(dpy, changes);
  XSync(dpy, False);
  drop_mapping_notices(dpy);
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
    // Two keycodes at a time: the change that a batch makes.
    made(dpy, {{code, before}, {other, {kFu}}});
    made(dpy, {{code, after}, {other, {}}});
    EXPECT_EQ(read_keymap(dpy).of(code), after);
    EXPECT_TRUE(read_keymap(dpy).of(other).empty());
    made(dpy, {{code, {}}, {other, {}}});
    EXPECT_EQ(KeyboardMap::fetch(dpy).spare_keycodes(), spare);
  }
}

// The actions of a key as the server holds them: as many as its keysyms, or
// none.
int actions_of(Display* dpy, unsigned code) {
  XkbDescPtr xkb = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
  if (xkb == nullptr) return -1;
  const int n = XkbKeyHasActions(xkb, code) ? XkbKeyNumActions(xkb, code) : 0;
  XkbFreeKeyboard(xkb, 0, True);
  return n;
}

// A keycode written through the keyboard extension beside a bare one (a
// keypad key under mouse keys), whose keysyms the compatibility map gave
// actions (a pointer button) and which takes another number of keysyms: the
// server takes the write whole, each key with as many actions as keysyms.
TEST(KeymapWrite, AKeycodeWithActionsTakesAnotherNumberOfKeysymsBesideABareOne) {
  struct Case {
    std::vector<KeySym> before, after;
  };
  for (const Case& c : {Case{{XK_Pointer_Button1}, {kZhong, kWen}},
                        Case{{XK_Pointer_Button1, XK_Pointer_Button2}, {kZi}},
                        Case{{XK_Pointer_Button1, XK_Pointer_Button2}, {XK_Pointer_Button3}},
                        Case{{XK_Pointer_Button1}, {}}}) {
    desktop::x11::DisplayLock lock;
    Display* dpy = lock.display();
    const std::vector<unsigned> spare = KeyboardMap::fetch(dpy).spare_keycodes();
    ASSERT_GE(spare.size(), 2u);
    const unsigned bare = spare.front(), other = spare.back();
    // Through the keyboard extension, which gives one keysym one level.
    made(dpy, {{other, c.before}, {bare, {kFu}}});
    ASSERT_EQ(actions_of(dpy, other), static_cast<int>(c.before.size())) << "no pointer button actions";
    made(dpy, {{bare, {XK_KP_5}, true}, {other, c.after}});
    EXPECT_EQ(read_keymap(dpy).of(bare), std::vector<KeySym>{XK_KP_5});
    EXPECT_EQ(read_keymap(dpy).of(other), c.after);
    EXPECT_EQ(actions_of(dpy, bare), 0);
    // The compatibility map's, as a write of that keycode alone gives it.
    const int actions = actions_of(dpy, other);
    made(dpy, {{other, {}}, {bare, {kFu}}});
    made(dpy, {{other, c.after}, {bare, {}}});
    EXPECT_EQ(actions, actions_of(dpy, other));
    made(dpy, {{bare, {}, false, true}, {other, {}}});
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
