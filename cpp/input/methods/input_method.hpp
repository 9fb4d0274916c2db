#pragma once
// Typed text arrives as written while an input method runs. An input method
// in a converting mode (IBus with a pinyin engine, fcitx5 switched on) takes
// the keys a program receives and makes other text of them, or none; so for
// the length of a typing call it is switched to direct input, and back to
// what it was at the end, however the call ends:
//
// - IBus, on its own bus: a global engine other than a keyboard engine,
//   whatever its mode, becomes its US keyboard engine "xkb:us::eng" and
//   then the engine it was. An engine switched back starts in its starting
//   mode: when that is not the mode it had (told by whether it takes the key
//   a, tried on an input context of our own), a tap of Shift there switches
//   it, as a person does; when that does not either, the call raises.
// - fcitx5, through its controller on the session bus: when the input
//   context it acts on is one of this display's and has its input method
//   on, it is switched off, and on again at the end (fcitx5 keeps its input
//   method and mode meanwhile). A context that cannot be told to be this
//   display's is left alone: it may be the user's, on another display.
//
// Meanwhile a person may switch the mode themselves, with a tap of Shift on
// their own keyboard: it reaches an engine in direct input, which does
// nothing with it. So the taps are counted (person_switch_taps.hpp), and an
// odd number of them switches the mode given back: IBus comes back in the
// other mode than the one found, fcitx5 is left off (its Shift_L switches
// between its first input method and the one on). Where several calls hold
// a switch, the last holder, which gives it back, counts the taps it saw
// from its own start.
//
// The switches are the display's, shared by every process that types on it,
// and recorded on it (input_method_record.hpp): a call that finds a switch
// made holds it too, the last holder gives it back, and a switch whose
// holders have all gone (killed) is given back by the next typing call
// while the input method is still as the switch left it.
//
// A switch is given back only once the application has read the call's
// keys, as lent keycodes are (key_reader.hpp): switched back earlier, the
// input method would convert the keys it has still to read. One that has
// answered pings and answers none for a while (or is only looked at, as the
// call unwinds) keeps the switch, held by the call's lender, which the process keeps
// (process_kept.hpp) until a later typing call finds that it has; the call
// raises core::Timeout.
//
// Where a switch cannot be made the call raises core::Error naming the
// input method before any key is typed. Keys held with Ctrl, Alt or Win
// (shortcuts), and keys that give no text, need none of this.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/interrupt.hpp"
#include "core/termination_hold.hpp"
#include "input/methods/ibus_daemon.hpp"
#include "input/methods/input_method_record.hpp"
#include "input/methods/input_method_peers.hpp"
#include "input/methods/person_switch_taps.hpp"
#include "input/keys/key_reader.hpp"
#include "input/keys/key_text.hpp"
#include "input/keys/keycode_loans.hpp"

namespace qv::input {

class DirectInput {
 public:
  // Before the first key of `strokes`, which go to `reader`'s application;
  // `check` runs while the call waits for another's switch. First gives
  // back the switches that earlier calls of the process kept for an
  // application that has read its keys since.
  DirectInput(const std::vector<KeyStroke>& strokes, KeyReader& reader, const core::InterruptCheck& check);
  // Gives up what finish() did not (errors go unreported there).
  ~DirectInput();
  DirectInput(const DirectInput&) = delete;
  DirectInput& operator=(const DirectInput&) = delete;

  // While an input method is switched, SIGTERM, SIGINT and SIGHUP whose
  // action is the default are held back: this throws core::Interrupted once
  // one came, so that the call unwinds, switches back, and then ends.
  void stop_if_ending() const;
  // Before each key, while an input method is switched: raises core::Error
  // where it converts again (a person switched it on, or chose a converting
  // engine), saying that `typed` keys went out before; the end then leaves
  // it as they chose. One question to each input method switched.
  void still_direct(size_t typed);
  // Whether still_direct asks anything: an input method is switched.
  bool switched() const { return !held_.empty(); }
  // After the last key: waits until the application has read the keys, then
  // gives up the switches, giving back those it holds last; raises
  // core::Error when an input method cannot be switched back or came back
  // in another mode, and core::Timeout when the application has not read
  // its keys in time (the switches are kept then).
  void finish();

  struct Held {
    std::string method;
    std::string context;
    // Other records keys' live holders of the switch when it was taken.
    std::vector<SwitchHolder> found;
  };

 private:
  void take_up(IBusDaemon* ibus, FcitxController* fcitx);
  void take_ibus(IBusDaemon& ibus, SwitchRecord& record);
  void take_fcitx(FcitxController& fcitx, SwitchRecord& record);
  // Makes this call a holder of `s` in `record`, and records it there.
  void hold(InputMethodSwitch& s, SwitchRecord& record);
  void give_up(bool report);
  // Gives up the switches `held` by `me` (this call's, or those an earlier
  // call kept), running the call's check while it waits for the turn where
  // `wait_check`; the first failure to switch back. `flipped`: the person
  // switched the mode meanwhile (an odd number of taps of Shift).
  std::exception_ptr give_up(const Lender& me, const std::vector<Held>& held, bool wait_check,
                             bool flipped = false);
  // Whether `s` is done with: given back, in the other mode where
  // `flipped`, or with nothing left to give back; false where only a later
  // call can give it back.
  bool give_back(const InputMethodSwitch& s, bool flipped);
  // Whether the application has read the keys, waiting as lent keycodes do;
  // false when it answers pings and has answered none for a while.
  // `unwinding`: only a look whether it has by now.
  bool keys_read(const core::InterruptCheck& check, bool unwinding = false);
  // Leaves the switches held, for the application that has not read its keys.
  void keep();

  // Destroyed last: a held signal is delivered once all else is undone.
  std::optional<core::TerminationHold> hold_;
  KeyReader& reader_;
  core::InterruptCheck check_;
  // This process's connections to the input methods, for the call's length.
  std::optional<InputMethodPeers> peers_;
  // Names this call in the record, from the first switch it holds on.
  std::unique_ptr<Lender> me_;
  std::vector<Held> held_;
  // The person's taps of Shift while the call holds a switch.
  std::unique_ptr<PersonSwitchTaps> taps_;
  std::string display_;  // as $DISPLAY names the display typed on
};

// The keys of `strokes` that an input method could make text of: those that
// give a character, held with nothing but Shift; each once.
std::vector<TypedKey> text_keys(const std::vector<KeyStroke>& strokes);

}  // namespace qv::input
