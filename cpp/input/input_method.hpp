#pragma once
// Typed text arrives as written while an input method runs. An input method
// in a converting mode (IBus with a pinyin engine, fcitx5 switched on) takes
// the keys a program receives and makes other text of them, or none; so for
// the length of a typing call it is switched to direct input, and back to
// what it was at the end, however the call ends:
//
// - IBus, on its own bus: when its global engine takes keys of the text
//   (tried on an input context of our own), the engine becomes its US
//   keyboard engine "xkb:us::eng" and then the engine it was. An engine
//   switched back starts in its starting mode: when that is not the mode it
//   had (told by whether it takes the key a), the call raises.
// - fcitx5, through its controller on the session bus: when the input
//   context with the focus has its input method on, it is switched off, and
//   on again at the end (fcitx5 keeps its input method and mode meanwhile).
//
// Where that cannot be done the call raises core::Error naming the input
// method before any key is typed. Keys held with Ctrl, Alt or Win
// (shortcuts), and keys that give no text, need none of this.
#include <memory>
#include <optional>
#include <vector>

#include "core/termination_hold.hpp"
#include "input/ibus_daemon.hpp"
#include "input/key_reader.hpp"
#include "input/key_text.hpp"

namespace qv::input {

class DirectInput {
 public:
  // Before the first key of `strokes`, which go to `reader`'s application.
  DirectInput(const std::vector<KeyStroke>& strokes, KeyReader& reader);
  // Switches back what finish() did not (errors go unreported there).
  ~DirectInput();
  DirectInput(const DirectInput&) = delete;
  DirectInput& operator=(const DirectInput&) = delete;

  // While an input method is switched, SIGTERM, SIGINT and SIGHUP whose
  // action is the default are held back: this throws core::Interrupted once
  // one came, so that the call unwinds, switches back, and then ends.
  void stop_if_ending() const;
  // After the last key: waits until the application has read the keys, then
  // switches back; raises core::Error when an input method cannot be
  // switched back or came back in another mode.
  void finish();

  struct Switched;

 private:
  void switch_ibus(const std::vector<TypedKey>& keys);
  void switch_fcitx();
  void wait_keys_read();
  // Destroyed last: a held signal is delivered once all else is undone.
  std::optional<core::TerminationHold> hold_;
  KeyReader& reader_;
  std::vector<std::unique_ptr<Switched>> switched_;  // in the order switched
};

// The keys of `strokes` that an input method could make text of: those that
// give a character, held with nothing but Shift; each once.
std::vector<TypedKey> text_keys(const std::vector<KeyStroke>& strokes);

}  // namespace qv::input
