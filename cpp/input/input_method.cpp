#include "input/input_method.hpp"

#include <X11/keysym.h>

#include <string>
#include <unordered_set>
#include <utility>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "input/fcitx_controller.hpp"
#include "input/keyboard.hpp"

namespace qv::input {

namespace {

// Each call to an input method. They answer within milliseconds; a switch to
// an engine whose process must start first takes some tenths of a second.
constexpr int kCallTimeoutMs = 2000;
// How long the application may take to read the keys sent to it.
constexpr double kReadSeconds = 10;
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

struct DirectInput::Switched {
  virtual ~Switched() = default;
  // Puts the input method back as it was, once; raises core::Error when it
  // cannot.
  void restore() {
    if (!std::exchange(done_, true)) give_back();
  }

 protected:
  // For the destructors: a switch not given back yet is, unreported.
  void restore_quietly() noexcept {
    try {
      restore();
    } catch (...) {
    }
  }

 private:
  virtual void give_back() = 0;
  bool done_ = false;
};

namespace {

struct IBusSwitch : DirectInput::Switched {
  IBusSwitch(IBusDaemon d, std::string e, bool a) : daemon(std::move(d)), engine(std::move(e)), took_a(a) {}
  ~IBusSwitch() override { restore_quietly(); }

  void give_back() override {
    bool takes_a = took_a;
    try {
      // An engine chosen meanwhile (by the user, by another program) is theirs.
      if (daemon.engine() != kDirectEngine) return;
      daemon.set_engine(engine);
      takes_a = daemon.takes_any({kModeKey});
    } catch (const BusCallFailed& e) {
      // A daemon that has ended has nothing left to give back.
      if (e.why() == BusCallFailed::Why::Gone) return;
      not_back("IBus", engine, why_of(e));
    }
    if (takes_a != took_a) {
      throw core::Error("the input method IBus came back to " + engine +
                        " in the mode that engine starts in, not in the mode it had before typing");
    }
  }

  IBusDaemon daemon;
  std::string engine;
  bool took_a;
};

struct FcitxSwitch : DirectInput::Switched {
  FcitxSwitch(FcitxController c, std::string m) : fcitx(std::move(c)), method(std::move(m)) {}
  ~FcitxSwitch() override { restore_quietly(); }

  void give_back() override {
    try {
      fcitx.activate();
      if (fcitx.state() == FcitxController::State::On && fcitx.input_method() == method) return;
    } catch (const BusCallFailed& e) {
      if (e.why() == BusCallFailed::Why::Gone) return;
      not_back("fcitx5", method, why_of(e));
    }
    not_back("fcitx5", method, "it did not switch on again");
  }

  FcitxController fcitx;
  std::string method;
};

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

DirectInput::DirectInput(const std::vector<KeyStroke>& strokes, KeyReader& reader) : reader_(reader) {
  const std::vector<TypedKey> keys = text_keys(strokes);
  if (keys.empty()) return;
  switch_ibus(keys);
  switch_fcitx();
}

void DirectInput::switch_ibus(const std::vector<TypedKey>& keys) {
  std::string engine;
  try {
    auto daemon = IBusDaemon::find(kCallTimeoutMs);
    if (!daemon) return;
    engine = daemon->engine();
    if (engine.empty() || engine.starts_with("xkb:")) return;
    // Engines work on the keyboard's own keys; a character typed on a lent
    // keycode (CJK, other scripts) comes as a keysym of no layout they know,
    // and they pass it on.
    std::vector<TypedKey> own;
    for (const TypedKey& k : keys) {
      if (k.keysym < 0x1000000) own.push_back(k);
    }
    if (!daemon->takes_any(own)) return;
    const bool took_a = daemon->takes_any({kModeKey});
    if (!daemon->has_engine(kDirectEngine)) {
      not_direct(named("IBus", engine), std::string("it has no engine ") + kDirectEngine);
    }
    if (!hold_) hold_.emplace();
    auto& sw = *switched_.emplace_back(std::make_unique<IBusSwitch>(std::move(*daemon), engine, took_a));
    static_cast<IBusSwitch&>(sw).daemon.set_engine(kDirectEngine);
  } catch (const BusCallFailed& e) {
    if (e.why() != BusCallFailed::Why::Gone) not_direct(named("IBus", engine), why_of(e));
  }
}

void DirectInput::switch_fcitx() {
  std::optional<FcitxController> fcitx;
  try {
    fcitx = FcitxController::find(kCallTimeoutMs);
  } catch (const BusCallFailed& e) {
    // Whether fcitx5 runs is not known: it could take the keys.
    if (e.why() != BusCallFailed::Why::Gone) not_direct("fcitx5", why_of(e, "the session bus"));
  }
  if (!fcitx) return;
  std::string method;
  try {
    // The state asked for is that of the context with the focus. Typing into
    // an element waits until its program reports the focus, which it tells
    // fcitx5 of at the same moment, from a thread of its own.
    core::interruptible_sleep(kHandOverSeconds, {});
    if (fcitx->state() != FcitxController::State::On) return;
    method = fcitx->input_method();
    if (!hold_) hold_.emplace();
    auto& sw = *switched_.emplace_back(std::make_unique<FcitxSwitch>(std::move(*fcitx), method));
    FcitxController& controller = static_cast<FcitxSwitch&>(sw).fcitx;
    controller.deactivate();
    if (controller.state() == FcitxController::State::On) not_direct(named("fcitx5", method), "it stayed on");
  } catch (const BusCallFailed& e) {
    if (e.why() != BusCallFailed::Why::Gone) not_direct(named("fcitx5", method), why_of(e));
  }
}

DirectInput::~DirectInput() {
  if (switched_.empty()) return;
  try {
    wait_keys_read();
  } catch (...) {
  }
  // In the reverse order of switching, each restoring itself as it goes.
  while (!switched_.empty()) switched_.pop_back();
}

void DirectInput::stop_if_ending() const {
  if (hold_ && hold_->ending()) throw core::Interrupted();
}

void DirectInput::finish() {
  if (switched_.empty()) return;
  wait_keys_read();
  while (!switched_.empty()) {
    switched_.back()->restore();
    switched_.pop_back();
  }
}

void DirectInput::wait_keys_read() {
  if (!reader_.caught_up(kReadSeconds)) core::interruptible_sleep(kLentKeySettleSeconds, {});
  core::interruptible_sleep(kHandOverSeconds, {});
}

}  // namespace qv::input
