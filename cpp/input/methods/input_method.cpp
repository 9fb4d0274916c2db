#include "input/methods/input_method.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "desktop/x11/display.hpp"
#include "input/methods/fcitx_controller.hpp"
#include "input/keys/keyboard_map.hpp"
#include "input/keys/process_kept.hpp"
#include "input/methods/switch_turn.hpp"

namespace qv::input {

namespace {

// Each call to an input method. They answer within milliseconds; a switch to
// an engine whose process must start first takes some tenths of a second.
constexpr int kCallTimeoutMs = 2000;
// Once it has read a key, its toolkit hands it to the input method from a
// thread of its own: time for the last one to get there before the switch.
constexpr double kHandOverSeconds = 0.03;
constexpr const char* kDirectEngine = "xkb:us::eng";
// Whether an IBus engine is in a mode that converts: it takes the key a.
constexpr TypedKey kModeKey{XK_a, false};

bool gives_text(KeySym ks) {
  return (ks >= 0x20 && ks <= 0x7e) || (ks >= 0xa0 && ks <= 0xff) || ks >= 0x1000000 ||
         ks == XK_KP_Space || (ks >= XK_KP_Multiply && ks <= XK_KP_9);
}

std::string named(const std::string& im, const std::string& method) {
  return method.empty() ? im : im + " (" + method + ")";
}

// What went wrong, said of `who`: the input method, or the bus it is on.
std::string why_of(const BusCallFailed& e, const std::string& who = "it") {
  switch (e.why()) {
    case BusCallFailed::Why::NoAnswer:
      return who + " did not answer within " + std::to_string(kCallTimeoutMs / 1000) + " s";
    case BusCallFailed::Why::Gone:
      return who + " went away";
    case BusCallFailed::Why::Refused:
      break;
  }
  return who + " refused: " + e.what();
}

[[noreturn]] void not_direct(const std::string& im, const std::string& why) {
  throw core::Error("the input method " + im + " could not be switched to direct input for typing (" +
                    why + "): nothing was typed");
}

[[noreturn]] void not_back(const std::string& im, const std::string& method, const std::string& why) {
  throw core::Error("the input method " + im + " could not be switched back to " + method +
                    " after typing (" + why + ")");
}

}  // namespace

std::vector<TypedKey> text_keys(const std::vector<KeyStroke>& strokes) {
  std::vector<TypedKey> keys;
  std::unordered_set<std::uint64_t> seen;
  for (const KeyStroke& s : strokes) {
    bool shift = false, shortcut = false;
    for (Modifier m : s.held) {
      if (m == Modifier::Shift) {
        shift = true;
      } else {
        shortcut = true;
      }
    }
    if (shortcut) continue;
    KeySym ks = 0;
    if (s.kind == KeyStroke::Kind::Char) {
      ks = keysym_of_char(s.ch).value_or(0);
    } else if (auto key = virtual_key(s.vk)) {
      ks = key->keysym;
    }
    if (!gives_text(ks)) continue;
    if (seen.insert((std::uint64_t{ks} << 1) | (shift ? 1 : 0)).second) keys.push_back({ks, shift});
  }
  return keys;
}


namespace {

// How long a call waits for another's turn: each holds it for a few
// questions to the input methods, each answered within kCallTimeoutMs.
constexpr double kTurnPatienceSeconds = 3.0 * kCallTimeoutMs / 1000;
constexpr const char* kIBus = "ibus";
constexpr const char* kFcitx = "fcitx5";
constexpr const char* kGlobal = "global";

std::string display_name() {
  desktop::x11::DisplayLock lock;
  const char* name = DisplayString(lock.display());
  return name != nullptr ? name : "";
}

SwitchRecord load_switches() {
  desktop::x11::DisplayLock lock;
  return read_switches(lock.display());
}

void store_switches(const SwitchRecord& record) {
  desktop::x11::DisplayLock lock;
  write_switches(lock.display(), record);
}

std::vector<InputMethodSwitch>::iterator find_switch(std::vector<InputMethodSwitch>& record,
                                                     const std::string& method, const std::string& context) {
  return std::find_if(record.begin(), record.end(),
                      [&](const InputMethodSwitch& s) { return s.method == method && s.context == context; });
}

bool is(const SwitchHolder& h, const Lender& me) { return h.window == me.window() && h.token == me.token(); }

// The holders of `s` but `me` that still live.
std::vector<SwitchHolder> live_others(const InputMethodSwitch& s, const Lender& me) {
  desktop::x11::DisplayLock lock;
  std::vector<SwitchHolder> live;
  for (const SwitchHolder& h : s.holders) {
    if (!is(h, me) && Lender::alive(lock.display(), h.window, h.token)) live.push_back(h);
  }
  return live;
}

// The live holders of the same switch in other records keys' parts.
std::vector<SwitchHolder> another_keys_holders(const SwitchRecord& record, const std::string& method,
                                               const std::string& context) {
  desktop::x11::DisplayLock lock;
  std::vector<SwitchHolder> live;
  for (const InputMethodSwitch& s : record.theirs) {
    if (s.method != method || s.context != context) continue;
    for (const SwitchHolder& h : s.holders) {
      if (Lender::alive(lock.display(), h.window, h.token)) live.push_back(h);
    }
  }
  return live;
}

// Whether a typing call of another records key holds the same switch, other
// than the holders `found` when this call took it: the input method is then
// as that call left it, and that key's last call gives it back. A holder
// that was there before is none that this call would type under (it found
// the input method as that one left it), and any client can name a live
// window in a part under another key's id, which would otherwise keep the
// user's input method switched after every call.
bool held_by_another_key(const SwitchRecord& record, const std::string& method, const std::string& context,
                         const std::vector<SwitchHolder>& found = {}) {
  const std::vector<SwitchHolder> live = another_keys_holders(record, method, context);
  return std::any_of(live.begin(), live.end(), [&](const SwitchHolder& h) {
    return std::find(found.begin(), found.end(), h) == found.end();
  });
}

// Switches a call left held for an application that had not read its keys.
struct KeptSwitches {
  std::unique_ptr<Lender> lender;
  std::vector<DirectInput::Held> held;
  desktop::WindowId reader = 0;
};

// How errors name each input method.
std::string shown_name(const std::string& method) { return method == kIBus ? "IBus" : method; }

bool listed(const FcitxContexts& contexts, const std::string& id) {
  auto has = [&](const std::vector<FcitxContexts::Context>& cs) {
    return std::any_of(cs.begin(), cs.end(), [&](const auto& c) { return c.id == id; });
  };
  return has(contexts.groupless) ||
         std::any_of(contexts.groups.begin(), contexts.groups.end(), [&](const auto& g) { return has(g.contexts); });
}

}  // namespace

DirectInput::DirectInput(const std::vector<KeyStroke>& strokes, KeyReader& reader,
                         const core::InterruptCheck& check)
    : reader_(reader), check_(check) {
  std::vector<KeptSwitches> read = take_read<KeptSwitches>();
  const std::vector<TypedKey> keys = text_keys(strokes);
  if (keys.empty() && read.empty()) return;
  peers_.emplace(kCallTimeoutMs);
  display_ = display_name();
  for (KeptSwitches& k : read) {
    // What cannot be given back now is a gone holder's once its lender
    // goes: the next typing call on the display tries again.
    try {
      (void)give_up(*k.lender, k.held, false);
    } catch (...) {
    }
  }
  if (keys.empty()) return;
  IBusDaemon* ibus = nullptr;
  try {
    ibus = peers_->ibus();
  } catch (const BusCallFailed& e) {
    if (e.why() != BusCallFailed::Why::Gone) not_direct("IBus", why_of(e));
    peers_->drop_ibus();
  }
  FcitxController* fcitx = nullptr;
  try {
    fcitx = peers_->fcitx();
  } catch (const BusCallFailed& e) {
    // Whether fcitx5 runs is not known: it could take the keys.
    if (e.why() != BusCallFailed::Why::Gone) not_direct("fcitx5", why_of(e, "the session bus"));
    peers_->drop_fcitx();
  }
  if (ibus == nullptr && fcitx == nullptr) return;
  try {
    take_up(ibus, fcitx);
    // Switched back only once the application has read the keys.
    if (!held_.empty()) {
      reader_.watch();
      taps_ = PersonSwitchTaps::start();
    }
  } catch (...) {
    // No destructor runs for a call that never began: what it holds
    // already is given up here, and the call's own error is the one told.
    try {
      give_up(false);
    } catch (...) {
    }
    throw;
  }
}

void DirectInput::take_up(IBusDaemon* ibus, FcitxController* fcitx) {
  // Asked first without the turn, which is all a call does where nothing is
  // switched nor to be switched: no engine, a keyboard engine other than
  // the direct one, or no input context of this display's with fcitx5 on.
  // A switch already made shows as direct input, which only the record
  // tells apart from the user's own choice; and the record is read under the
  // turn alone: read without it, it can be read just after the last holder
  // gave the switch back and dropped it, when the input method found in
  // direct input is converting again, and this call would type into it.
  bool ibus_asks = false, fcitx_asks = false;
  try {
    if (ibus != nullptr) {
      const std::string engine = ibus->engine();
      ibus_asks = !engine.empty() && (!engine.starts_with("xkb:") || engine == kDirectEngine);
    }
  } catch (const BusCallFailed& e) {
    if (e.why() != BusCallFailed::Why::Gone) not_direct("IBus", why_of(e));
    peers_->drop_ibus();
    ibus = nullptr;
  }
  std::optional<std::string> context;
  try {
    if (fcitx != nullptr) {
      // The context asked for is the one with the focus. Typing into an
      // element waits until its program reports the focus, which it tells
      // fcitx5 of at the same moment, from a thread of its own.
      core::interruptible_sleep(kHandOverSeconds, check_);
      context = context_on_display(fcitx->contexts(), display_);
      if (context) {
        const FcitxController::State state = fcitx->state();
        fcitx_asks = state == FcitxController::State::On || state == FcitxController::State::Off;
      }
    }
  } catch (const BusCallFailed& e) {
    if (e.why() != BusCallFailed::Why::Gone) not_direct("fcitx5", why_of(e));
    peers_->drop_fcitx();
    fcitx = nullptr;
  }
  if (!ibus_asks && !fcitx_asks) return;

  {
    desktop::x11::DisplayLock lock;
    me_ = std::make_unique<Lender>(lock.display());
  }
  const SwitchTurn turn(*me_, kTurnPatienceSeconds, check_);
  SwitchRecord record = load_switches();
  if (ibus_asks) take_ibus(*ibus, record);
  if (fcitx_asks) take_fcitx(*fcitx, record);
}

void DirectInput::hold(InputMethodSwitch& s, SwitchRecord& record) {
  // From here on the process may not end before the switch is given up.
  if (!hold_) hold_.emplace();
  s.holders = live_others(s, *me_);
  s.holders.push_back({me_->window(), me_->token()});
  held_.push_back({s.method, s.context, another_keys_holders(record, s.method, s.context)});
  // Recorded before anything is switched: a call killed in between leaves
  // a record that the next one finds not as it says, and drops.
  store_switches(record);
}

void DirectInput::take_ibus(IBusDaemon& ibus, SwitchRecord& record) {
  std::string engine;
  try {
    engine = ibus.engine();
    if (auto it = find_switch(record.switches, kIBus, kGlobal); it != record.switches.end()) {
      // Made by calls that still type, or left by calls that have gone:
      // this call holds it too, and the last holder gives it back.
      if (engine == kDirectEngine) return hold(*it, record);
      // An engine chosen since (by the user, by another program) is theirs.
      record.switches.erase(it);
      store_switches(record);
    }
    if (engine == kDirectEngine && held_by_another_key(record, kIBus, kGlobal)) {
      // Switched by another key's call, which must not give it back under
      // this one: held as found, in direct input, which gives back nothing.
      record.switches.push_back({kIBus, kGlobal, kDirectEngine, false, {}});
      return hold(record.switches.back(), record);
    }
    if (engine.empty() || engine.starts_with("xkb:")) return;
    // Switched whatever its mode: in a mode that passes the keys on (a
    // pinyin engine's English mode), a person's modifier that a keystroke
    // sets aside makes a tap of it to the engine, which switches its mode
    // (others_modifiers.hpp). Its mode is told by whether it takes the key a,
    // and given back at the end.
    const bool took_a = ibus.takes_any({kModeKey});
    if (!ibus.has_engine(kDirectEngine)) {
      not_direct(named("IBus", engine), std::string("it has no engine ") + kDirectEngine);
    }
    if (!recordable_name(engine)) not_direct(named("IBus", engine), "its name cannot be recorded");
    record.switches.push_back({kIBus, kGlobal, engine, took_a, {}});
    hold(record.switches.back(), record);
    ibus.set_engine(kDirectEngine);
  } catch (const BusCallFailed& e) {
    if (e.why() != BusCallFailed::Why::Gone) not_direct(named("IBus", engine), why_of(e));
    peers_->drop_ibus();
  }
}

void DirectInput::take_fcitx(FcitxController& fcitx, SwitchRecord& record) {
  std::string method;
  try {
    const FcitxContexts contexts = fcitx.contexts();
    // Switches of contexts that have gone have nothing left to give back.
    const size_t before = record.switches.size();
    std::erase_if(record.switches,
                  [&](const InputMethodSwitch& s) { return s.method == kFcitx && !listed(contexts, s.context); });
    if (record.switches.size() != before) store_switches(record);
    const auto context = context_on_display(contexts, display_);
    if (!context) return;
    const FcitxController::State state = fcitx.state();
    if (auto it = find_switch(record.switches, kFcitx, *context); it != record.switches.end()) {
      if (state == FcitxController::State::Off) return hold(*it, record);
      // Switched on since: the user's.
      record.switches.erase(it);
      store_switches(record);
    }
    if (state != FcitxController::State::On) return;
    method = fcitx.input_method();
    if (!recordable_name(method)) not_direct(named("fcitx5", method), "its name cannot be recorded");
    record.switches.push_back({kFcitx, *context, method, false, {}});
    hold(record.switches.back(), record);
    fcitx.deactivate();
    if (fcitx.state() == FcitxController::State::On) not_direct(named("fcitx5", method), "it stayed on");
  } catch (const BusCallFailed& e) {
    if (e.why() != BusCallFailed::Why::Gone) not_direct(named("fcitx5", method), why_of(e));
    peers_->drop_fcitx();
  }
}

bool DirectInput::give_back(const InputMethodSwitch& s, bool flipped) {
  if (s.method == kIBus) {
    // A keyboard engine (found in direct input) has no mode to switch.
    flipped = flipped && !s.was.starts_with("xkb:");
    const bool wanted = s.took_a != flipped;
    bool takes_a = wanted;
    try {
      IBusDaemon* ibus = peers_->ibus();
      // A daemon that has ended has nothing left to give back; an engine
      // chosen meanwhile (by the user, by another program) is theirs.
      if (ibus == nullptr || ibus->engine() != kDirectEngine) return true;
      ibus->set_engine(s.was);
      takes_a = ibus->takes_any({kModeKey});
      if (takes_a != wanted) {
        // It started in its starting mode: the person's is one tap of Shift
        // away, as they switch it.
        ibus->tap_shift();
        takes_a = ibus->takes_any({kModeKey});
      }
    } catch (const BusCallFailed& e) {
      if (e.why() != BusCallFailed::Why::Gone) not_back("IBus", s.was, why_of(e));
      peers_->drop_ibus();
      return true;
    }
    if (takes_a != wanted) {
      throw core::Error("the input method IBus came back to " + s.was +
                        " in the mode that engine starts in, not in the mode " +
                        (flipped ? "the person switched it to while typing" : "it had before typing") +
                        ", and a tap of Shift did not switch it back");
    }
    return true;
  }
  try {
    FcitxController* fcitx = peers_->fcitx();
    if (fcitx == nullptr) return true;
    const FcitxContexts contexts = fcitx->contexts();
    if (!listed(contexts, s.context)) return true;
    // The controller acts on another context now (the focus went elsewhere):
    // the next call that finds this one with the focus gives it back.
    if (context_on_display(contexts, display_) != s.context) return false;
    // Switched on since: the user's.
    if (fcitx->state() != FcitxController::State::Off) return true;
    // The person's tap of Shift switched it off meanwhile.
    if (flipped) return true;
    fcitx->activate();
    if (fcitx->state() == FcitxController::State::On && fcitx->input_method() == s.was) return true;
  } catch (const BusCallFailed& e) {
    if (e.why() != BusCallFailed::Why::Gone) not_back("fcitx5", s.was, why_of(e));
    peers_->drop_fcitx();
    return true;
  }
  not_back("fcitx5", s.was, "it did not switch on again");
}

void DirectInput::give_up(bool report) {
  if (held_.empty()) return;
  // Their taps of Shift since the call began, seen once the keys typed are.
  const bool flipped = taps_ != nullptr && taps_->taps() % 2 == 1;
  const std::exception_ptr failure = give_up(*me_, held_, report, flipped);
  held_.clear();
  if (failure && report) std::rethrow_exception(failure);
}

std::exception_ptr DirectInput::give_up(const Lender& me, const std::vector<Held>& held_switches, bool wait_check,
                                        bool flipped) {
  std::exception_ptr failure;
  {
    const SwitchTurn turn(me, kTurnPatienceSeconds, wait_check ? check_ : core::InterruptCheck{});
    SwitchRecord record = load_switches();
    for (const Held& held : held_switches) {
      auto it = find_switch(record.switches, held.method, held.context);
      // Dropped meanwhile: the input method was changed since.
      if (it == record.switches.end()) continue;
      std::vector<SwitchHolder> others = live_others(*it, me);
      if (!others.empty()) {
        it->holders = std::move(others);
        continue;
      }
      if (held_by_another_key(record, held.method, held.context, held.found)) {
        // Not under that call: this key's next typing call gives it back.
        it->holders = {{me.window(), me.token()}};
        continue;
      }
      bool done = true;
      try {
        done = give_back(*it, flipped);
      } catch (const core::Error&) {
        if (!failure) failure = std::current_exception();
      }
      if (done) {
        record.switches.erase(it);
      } else {
        // Ours alone, and ours goes with this call: a later call's to give back.
        it->holders = {{me.window(), me.token()}};
      }
    }
    store_switches(record);
  }
  return failure;
}

DirectInput::~DirectInput() {
  if (held_.empty()) return;
  try {
    // Unwinding (an error, Ctrl-C, a signal held back): only a look, as for
    // lent keycodes.
    if (!keys_read({}, true)) {
      keep();
      return;
    }
  } catch (...) {
  }
  try {
    give_up(false);
  } catch (...) {
  }
}

void DirectInput::stop_if_ending() const {
  if (hold_ && hold_->ending()) throw core::Interrupted();
}

void DirectInput::still_direct(size_t typed) {
  if (held_.empty()) return;
  std::string switched;
  for (const Held& held : held_) {
    try {
      if (held.method == kIBus) {
        IBusDaemon* ibus = peers_->ibus();
        // A keyboard engine chosen meanwhile converts nothing.
        const std::string engine = ibus != nullptr ? ibus->engine() : "";
        if (!engine.empty() && !engine.starts_with("xkb:")) {
          switched = "IBus was switched to " + engine;
        }
      } else if (FcitxController* fcitx = peers_->fcitx(); fcitx != nullptr) {
        if (context_on_display(fcitx->contexts(), display_) == held.context &&
            fcitx->state() == FcitxController::State::On) {
          switched = "fcitx5 was switched on";
        }
      }
    } catch (const BusCallFailed&) {
      // Asked again at the end, where it counts.
    }
    if (!switched.empty()) break;
  }
  if (switched.empty()) return;
  // The person's choice, which the end leaves as it is.
  throw core::Error("the input method " + switched + " while typing (by the person at the keyboard, say): " +
                    std::to_string(typed) + " keys had been typed, nothing more was");
}

void DirectInput::finish() {
  if (held_.empty()) return;
  if (!keys_read(check_)) {
    // Each input method is held once: IBus globally, fcitx5 for the one
    // context with the focus.
    const bool one = held_.size() == 1;
    std::string names = shown_name(held_[0].method);
    if (!one) names += " and " + shown_name(held_[1].method);
    keep();
    reader_.not_read(std::string(one ? "the input method " : "the input methods ") + names +
                     (one ? " stays" : " stay") + " in direct input until it does");
  }
  // A switch that an earlier call kept for the same window, which was slow
  // to answer as this call began, is read by now too: given up first, so
  // that this call is its last holder and gives it back.
  for (KeptSwitches& k : take_of_reader<KeptSwitches>(reader_.window())) {
    try {
      (void)give_up(*k.lender, k.held, false);
    } catch (...) {
    }
  }
  give_up(true);
}

bool DirectInput::keys_read(const core::InterruptCheck& check, bool unwinding) {
  const auto settled = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(kLentKeySettleSeconds));
  if (!(unwinding ? reader_.read_by_now_or_settled(settled) : reader_.read_or_settled(settled, check))) {
    return false;
  }
  core::interruptible_sleep(kHandOverSeconds, check);
  return true;
}

void DirectInput::keep() {
  process_kept<KeptSwitches>().push_back({std::move(me_), std::move(held_), reader_.window()});
  held_.clear();
}

}  // namespace qv::input
