#include "input/typing/keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/keyboard_grab.hpp"
#include "desktop/x11/keyboard_grab_side.hpp"
#include "input/keys/accessx.hpp"
#include "input/records/held_input.hpp"
#include "input/methods/input_method.hpp"
#include "input/keys/keyboard_grabbed.hpp"
#include "input/keys/keyboard_map.hpp"
#include "input/keys/keymap_access.hpp"
#include "input/keys/modifier_keys.hpp"
#include "input/keys/others_drag.hpp"
#include "input/keys/others_modifiers.hpp"
#include "input/pointer/pointer.hpp"
#include "input/typing/typing_keyboard.hpp"
#include "input/keys/xtest_device.hpp"

namespace qv::input {

namespace {

KeyboardMap current_map() {
  desktop::x11::DisplayLock lock;
  return KeyboardMap::fetch(lock.display());
}

std::string keysym_text(KeySym ks) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "keysym 0x%X", static_cast<unsigned>(ks));
  return buf;
}

unsigned modifier_keycode(const KeyboardMap& map, Modifier m) {
  const KeySym ks = modifier_keysym(m);
  if (auto place = map.find(ks)) return place->keycode;
  // Some keymaps only have the right-hand key, or Meta for Alt.
  const KeySym alt = m == Modifier::Shift     ? XK_Shift_R
                     : m == Modifier::Control ? XK_Control_R
                     : m == Modifier::Alt     ? XK_Meta_L
                                              : XK_Super_R;
  if (auto place = map.find(alt)) return place->keycode;
  if (auto code = map.lent_to_another_key(ks)) {
    // Any client can write such a part: it stops the typing, and it is
    // never typed beside.
    throw core::Error("the keyboard's key for a modifier (" + keysym_text(ks) + "), keycode " +
                      std::to_string(*code) +
                      ", is named as lent by another records key's part of the record of lent keycodes "
                      "(QV_LENT_KEYCODES on the root window), and the keyboard's layout cannot be read to tell "
                      "it for the keyboard's own: nothing that needs that modifier is typed while the part "
                      "names it");
  }
  throw core::Unsupported("the keyboard has no key for a modifier (" + keysym_text(ks) + ")");
}

// What one stroke presses: a pointer button, or a keysym with the level it
// must be typed at (a character) or as a bare key (a virtual key).
struct Target {
  int button = 0;
  KeySym keysym = 0;
  bool is_char = false;
};

Target target_of(const KeyStroke& s) {
  Target t;
  if (s.kind == KeyStroke::Kind::Char) {
    t.keysym = *keysym_of_char(s.ch);
    t.is_char = true;
  } else {
    const VirtualKey k = require_virtual_key(s.vk);
    t.button = k.button;
    t.keysym = k.keysym;
  }
  return t;
}

// Where a keysym is typed from: the keyboard's own key, at level 0, or for
// a character with Shift at level 1; else none and it needs a lent keycode.
// A key found only at level 1 is lent one too: the keypad's digits sit
// there, reached by Num Lock rather than Shift, and the key must give its
// keysym whatever Num Lock is. Under mouse keys the keyboard's own keypad
// keys move and click the pointer: their keysyms are lent keycodes that
// carry no action (keymap_access.hpp).
std::optional<KeyPlace> own_place(const KeyboardMap& map, const Target& t, const AccessX& ax) {
  if (ax.mouse_keys && pointer_keysym(t.keysym)) return std::nullopt;
  auto place = map.find(t.keysym);
  if (place && place->level == 1 && !t.is_char) return std::nullopt;
  return place;
}

// How long a keystroke waits for a person to let go of a chord that
// switches layouts (others_modifiers.hpp): a switch takes a moment's hold.
constexpr std::chrono::seconds kChordPatience{3};
constexpr double kChordLookSeconds = 0.02;
// Strokes this close together (the default interval of 50 ms among them)
// are one run of typing: the person's keys set aside for them stay let go
// between them (xtest::stroke's `keep`), and X tells no client of a new
// keyboard for each one.
constexpr double kRunGapSeconds = 0.1;

AccessX current_accessx() {
  desktop::x11::DisplayLock lock;
  return read_accessx(lock.display());
}

// One stroke: a key, or a pointer button, with its modifiers. The modifiers
// are held around the key; with sticky keys on they are pressed and let go
// before it instead, and latch onto it, as a user of sticky keys types: a
// modifier held while another key goes down would have the server switch
// sticky keys off (their two-keys option, on by default).
//
// The keyboard is the display's, shared by every process that types on it,
// so the stroke of a key goes out whole, with the server grabbed
// (xtest::stroke): a key of another typist never lands under our Shift, nor
// between our press of a key and its release, where the server would drop
// its press of the same key, and the modifiers another client holds are set
// aside for it. Not where presses are paced for AccessX (each waits for the
// server, past the slow-keys delay), nor for a pointer button (its press
// waits until delivered, which a window manager that takes clicks through a
// grab holds back until it has seen it): the desktop would stand still
// meanwhile, so those are pressed one by one, and a paced key refuses
// another's modifier that it would have to set aside.
class Stroke {
 public:
  Stroke(const AccessX& ax, const ModifierKeys& mods, const core::InterruptCheck& check)
      : ax_(ax), mods_(mods), check_(check), held_(ax) {}
  ~Stroke() {
    if (!latched_ || keyed_) return;
    // The key never went down: latches left would act on the user's next key.
    try {
      desktop::x11::DisplayLock lock;
      XkbLatchModifiers(lock.display(), XkbUseCoreKbd, 0xFF, 0);
      XFlush(lock.display());
    } catch (...) {
    }
  }
  Stroke(const Stroke&) = delete;
  Stroke& operator=(const Stroke&) = delete;

  // With `at_focus`, whether the key went out with a look at the focus it
  // went to (xtest::stroke_focus), where it was sent whole; a key pressed
  // event by event has none. With `read_ahead`, the keys down were read for
  // it (xtest::read_keys_ahead). With `keep`, another stroke follows at
  // once (xtest::stroke). With `into_element`, the focused program's grab
  // for a popup on top raises OwnPopupGrab, nothing sent.
  bool key(const std::vector<unsigned>& modifiers, unsigned keycode, bool at_focus, bool read_ahead, bool keep,
           bool into_element) {
    if (!ax_.paced()) {
      const auto until = std::chrono::steady_clock::now() + kChordPatience;
      for (;;) {
        try {
          if (at_focus) {
            xtest::stroke_at_focus(modifiers, keycode, ax_.sticky_keys, mods_, read_ahead, keep, into_element);
            return true;
          }
          xtest::stroke(modifiers, keycode, ax_.sticky_keys, mods_, read_ahead, keep, into_element);
          return false;
        } catch (const LayoutChordHeld& e) {
          if (std::chrono::steady_clock::now() >= until) {
            throw core::Error(std::string(e.what()) + ": they were not let go within " +
                              std::to_string(kChordPatience.count()) +
                              " s, and nothing more was typed");
          }
          core::interruptible_sleep(kChordLookSeconds, check_);
        }
      }
    }
    unsigned mask = 0;
    for (unsigned m : modifiers) mask |= mods_.mask(m);
    xtest::refuse_others_modifiers(mods_, mask, ax_, into_element);
    hold(modifiers);
    xtest::key(keycode, true, ax_);
    keyed_ = true;
    xtest::key(keycode, false, ax_);
    return false;
  }
  void click(const std::vector<unsigned>& modifiers, int button) {
    hold(modifiers);
    click_here(button, check_);
  }

 private:
  void hold(const std::vector<unsigned>& modifiers) {
    for (unsigned m : modifiers) {
      if (!ax_.sticky_keys) {
        held_.press(m);
      } else {
        latched_ = true;
        xtest::hold(m, true, ax_);
        xtest::hold(m, false, ax_);
      }
    }
  }

  const AccessX ax_;
  const ModifierKeys& mods_;
  const core::InterruptCheck& check_;
  bool latched_ = false;
  bool keyed_ = false;
  xtest::HeldKeys held_;
};

// Before keys go out: a grab that another client takes meanwhile is told
// apart from the focused program's own by where it is held.
void watch_grabs_at_focus() {
  desktop::x11::DisplayLock lock;
  desktop::x11::watch_keyboard_grabs(lock.display(), desktop::x11::focus_window(lock.display()));
}

// Whether any level of the keyboard's key has a pointer action (a keypad
// key under mouse keys): one round trip.
bool acts_on_pointer(unsigned keycode) {
  desktop::x11::DisplayLock lock;
  auto free_desc = [](XkbDescPtr desc) { XkbFreeKeyboard(desc, 0, True); };
  std::unique_ptr<XkbDescRec, decltype(free_desc)> xkb(
      XkbGetMap(lock.display(), XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd), free_desc);
  if (!xkb || xkb->map == nullptr || xkb->server == nullptr || static_cast<int>(keycode) < xkb->min_key_code ||
      static_cast<int>(keycode) > xkb->max_key_code) {
    return true;  // cannot be told: taken as the compatibility map makes it
  }
  for (int i = 0; i < XkbKeyNumActions(xkb.get(), keycode); ++i) {
    switch (XkbKeyActionsPtr(xkb.get(), keycode)[i].type) {
      case XkbSA_MovePtr:
      case XkbSA_PtrBtn:
      case XkbSA_LockPtrBtn:
      case XkbSA_SetPtrDflt:
        return true;
      default:
        break;
    }
  }
  return false;
}

void key_event(int vk, bool down, const core::InterruptCheck& check) {
  const VirtualKey k = require_virtual_key(vk);
  if (k.button != 0) {
    button_event(k.button, down, check);
    return;
  }
  let_go_of_strays(check);
  const KeyboardMap map = current_map();
  auto place = map.find(k.keysym);
  if (!place) {
    throw core::Unsupported("the keyboard has no key for virtual key " + std::to_string(vk) +
                            " (" + keysym_text(k.keysym) + ") to hold down");
  }
  const AccessX ax = current_accessx();
  if (down && ax.mouse_keys && pointer_keysym(k.keysym) && acts_on_pointer(place->keycode)) {
    // Held across calls, a key is the keyboard's own, whose action under
    // mouse keys moves or clicks the pointer; lent keycodes last a call.
    throw core::Error("the keypad key " + keysym_text(k.keysym) +
                      " moves or clicks the pointer under the keyboard's AccessX mouse keys, and a key held down "
                      "across calls is the keyboard's own: nothing was pressed (typed, as a key pressed and let "
                      "go, it gives its character)");
  }
  if (down) watch_grabs_at_focus();
  // A key held down goes to a screen locker as a typed one does; its
  // release always goes out, or the key would stay down wherever it went.
  if (down && [] {
        desktop::x11::DisplayLock lock;
        return desktop::x11::keyboard_grabbed_elsewhere(lock.display());
      }()) {
    try {
      require_keyboard_for_focus();
    } catch (const KeyboardGrabbed& grabbed) {
      throw core::Error(grabbed.after(0));
    }
  }
  if (down && drag_takes_key(k.keysym)) {
    try {
      refuse_others_drag();
    } catch (const KeyboardGrabbed& grabbed) {
      throw core::Error(grabbed.after(0));
    }
  }
  xtest::hold(place->keycode, down, ax);
  xtest::sync();
}

}  // namespace

void press_key(int vk, const core::InterruptCheck& check) { key_event(vk, true, check); }
void release_key(int vk, const core::InterruptCheck& check) { key_event(vk, false, check); }

void send_key(int vk, const core::InterruptCheck& check) {
  type_strokes({{KeyStroke::Kind::Key, 0, vk, {}}}, 0, check);
}

void type_strokes(const std::vector<KeyStroke>& strokes, double interval_s,
                  const core::InterruptCheck& check, FocusRule focus,
                  const std::optional<desktop::elements::KeyRelay>& relay) {
  std::vector<Target> targets;
  targets.reserve(strokes.size());
  for (const KeyStroke& s : strokes) targets.push_back(target_of(s));

  // Keysyms that get a lent keycode of their own: one typed with Shift held,
  // which must not turn it into its neighbour, and a keypad keysym, which
  // beside another on one keycode would have the server give the key a
  // type whose level Num Lock picks.
  std::unordered_set<KeySym> alone;
  for (size_t i = 0; i < strokes.size(); ++i) {
    if (targets[i].button != 0) continue;
    if (pointer_keysym(targets[i].keysym)) alone.insert(targets[i].keysym);
    for (Modifier m : strokes[i].held) {
      if (m == Modifier::Shift) alone.insert(targets[i].keysym);
    }
  }
  std::lock_guard typist(spare_keys_mutex());
  // Keys a killed script left down would act on every key typed here.
  let_go_of_strays(check);
  // Before the keycodes are lent, given back after them.
  TypingKeyboard keyboard(check);
  const AccessX ax = current_accessx();
  KeyReader reader = KeyReader::focused();
  watch_grabs_at_focus();
  DirectInput direct(strokes, reader, check);
  SpareKeys spare(kLentKeySettleSeconds, std::move(alone), &reader, check, ax.mouse_keys);
  const KeyboardMap& map = spare.map();
  const ModifierKeys modifier_keys = [] {
    desktop::x11::DisplayLock lock;
    return ModifierKeys::fetch(lock.display());
  }();
  auto stop_if_ending = [&] {
    keyboard.stop_if_ending();
    spare.stop_if_ending();
    direct.stop_if_ending();
  };
  const core::InterruptCheck wait_check = [&] {
    stop_if_ending();
    if (check) check();
  };

  std::vector<KeySym> lacking(targets.size(), 0);
  for (size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].button == 0 && !own_place(map, targets[i], ax)) lacking[i] = targets[i].keysym;
  }

  FocusWatch watch(strokes, focus);
  // A call that stops early still gives back what the look at its last
  // stroke finds it took from another client's hold.
  struct Settled {
    ~Settled() {
      if (std::uncaught_exceptions() == 0) return;
      try {
        xtest::settle();
      } catch (...) {
      }
    }
  } settled;
  // Keys sent that the program may hold still.
  bool relayed = false;
  // The characters of the strokes before stroke `at`.
  auto characters_before = [&](size_t at) {
    size_t characters = 0;
    for (size_t k = 0; k < at; ++k) characters += gives_character(strokes[k]) ? 1 : 0;
    return characters;
  };
  // Stopped at stroke `at` by another's grab of the keyboard: what reached
  // the focus is the strokes before it, or before the one that went to the
  // grab.
  auto stopped = [&](const KeyboardGrabbed& grabbed, size_t at) {
    return core::Error(grabbed.after(characters_before(grabbed.went_out() && at > 0 ? at - 1 : at)));
  };
  // Stopped at stroke `at` by the look at the one before it, whose key went
  // out under another's modifier.
  auto went_under = [&](const WentOutUnder& under, size_t at) {
    return core::Error(under.after(characters_before(at > 0 ? at - 1 : at)));
  };
  for (size_t i = 0; i < strokes.size(); ++i) {
    stop_if_ending();
    if (check && (interval_s > 0 || i % 32 == 0)) check();
    const KeyStroke& s = strokes[i];
    const Target& t = targets[i];
    // A person may switch the input method on again meanwhile. Where the
    // last key went is told first where its answer is in (after a pause);
    // else it comes with the look before this key.
    if (gives_character(s) && direct.switched()) {
      watch.settle(false);
      direct.still_direct(i);
    }
    // A wait: what a run of strokes kept let go goes back to the person
    // first (xtest::give_back).
    if (relay && relayed && !gives_character(s)) {
      xtest::give_back();
      xtest::sync();
      watch.settle();
      relay->await_handed_on();
      relayed = false;
    }
    // Before any modifier goes down: lending may wait long (for the keys
    // sent to be read, for other scripts' keycodes), and a modifier held
    // meanwhile would act on every other key of the desktop, theirs too.
    if (lacking[i] != 0 && !spare.lent(t.keysym)) {
      xtest::give_back();
      watch.settle();
      spare.lend(upcoming(lacking, i, spare.capacity()));
    }
    bool looked = false;
    try {
      // Only the keys that a drag source grabs are asked about: other keys
      // pass its drag by, and cost nothing more.
      if (t.button == 0 && drag_takes_key(t.keysym)) refuse_others_drag();
      // The keys that the stroke sets aside are read in the round trip of
      // the look at the focus, right before it as a read of its own would be.
      const bool read_ahead = watch.on() && !ax.paced();
      if (read_ahead) xtest::read_keys_ahead();
      watch.before_stroke(i);
      Stroke stroke(ax, modifier_keys, wait_check);
      std::vector<unsigned> modifiers;
      bool shift_held = false;
      for (Modifier m : s.held) {
        modifiers.push_back(modifier_keycode(map, m));
        shift_held = shift_held || m == Modifier::Shift;
      }
      // The next stroke follows within a run, with no wait between.
      const bool keep = interval_s <= kRunGapSeconds && i + 1 < strokes.size();
      // A popup that the program holds the keyboard for as the call begins
      // would take the keys typed into an element; one that the call's own
      // keys open ({Alt}e, F10) takes those after them as theirs.
      auto key = [&](unsigned keycode) {
        const bool judged = i == 0 && focus.own_popup;
        try {
          return stroke.key(modifiers, keycode, watch.on(), read_ahead, keep, judged);
        } catch (const OwnPopupGrab& grab) {
          focus.own_popup(grab.popup());
          return stroke.key(modifiers, keycode, watch.on(), read_ahead, keep, false);
        }
      };
      if (t.button != 0) {
        xtest::give_back();
        stroke.click(modifiers, t.button);
      } else if (auto place = own_place(map, t, ax)) {
        if (place->level == 1 && !shift_held) modifiers.push_back(modifier_keycode(map, Modifier::Shift));
        looked = key(place->keycode);
      } else {
        const KeyPlace lent = *spare.lent(t.keysym);
        if (lent.level == 1) modifiers.push_back(modifier_keycode(map, Modifier::Shift));
        looked = key(lent.keycode);
        spare.touched();
      }
    } catch (const KeyboardGrabbed& grabbed) {
      throw stopped(grabbed, i);
    } catch (const WentOutUnder& under) {
      throw went_under(under, i);
    }
    reader.keys_went_out();
    relayed = relayed || t.button == 0;
    // Moved in the moment between the look before the key and the key: seen
    // with the next look, or at the end.
    if (looked) watch.after_stroke(i);
    if (interval_s > 0 && i + 1 < strokes.size()) core::interruptible_sleep(interval_s, wait_check);
  }
  xtest::sync();
  watch.settle();
  if (relay && relayed) relay->await_handed_on();
  try {
    xtest::settle();
  } catch (const KeyboardGrabbed& grabbed) {
    throw stopped(grabbed, strokes.size());
  } catch (const WentOutUnder& under) {
    throw went_under(under, strokes.size());
  }
  spare.finish();
  direct.finish();
}

void type_key_text(std::string_view text, double interval_s, const core::InterruptCheck& check) {
  type_strokes(parse_key_text(text), interval_s, check);
}

}  // namespace qv::input
