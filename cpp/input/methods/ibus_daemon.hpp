#pragma once
// The IBus daemon of this display, reached on its own bus: its global engine
// (the one every program's input context uses), whether that engine takes
// given keys, and switching it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input/methods/dbus_link.hpp"
#include "input/keys/virtual_keys.hpp"

namespace qv::input {

// A key as an input method sees it: its keysym, with or without Shift.
struct TypedKey {
  KeySym keysym = 0;
  bool shift = false;
  bool operator==(const TypedKey&) const = default;
};

// Where the daemon of this display listens, as its clients find it:
// IBUS_ADDRESS, else the file that the daemon wrote (IBUS_ADDRESS_FILE, else
// $XDG_CONFIG_HOME/ibus/bus/<machine id>-<host>-<display number>). None when
// there is no such file or the daemon that wrote it has ended.
std::optional<std::string> ibus_address();

class IBusDaemon {
 public:
  // The daemon at `address` (ibus_address()), each call bounded by
  // `timeout_ms`; none when nothing listens there. BusCallFailed when it does
  // not answer.
  static std::optional<IBusDaemon> open(const std::string& address, int timeout_ms);

  // Whether its bus is still there (BusLink::connected); forget() lets go of
  // the connection in a forked child (BusLink::forget).
  bool connected() { return link_.connected(); }
  void forget() noexcept { link_.forget(); }

  // The global engine's name ("libpinyin", "xkb:us::eng"); empty when there
  // is none.
  std::string engine();
  bool has_engine(const std::string& name);
  // Makes `name` the global engine. An engine that is switched away from and
  // back starts afresh, in its starting mode.
  void set_engine(const std::string& name);

  // Whether the engine takes (does something of its own with) any of the
  // keys, each pressed and released from its empty state; stops at the first
  // that it takes. The keys go to an input context of this process's own,
  // which holds the engine for that moment, so no program sees them; the
  // engine keeps its mode, and programs get it back with their next key.
  bool takes_any(const std::vector<TypedKey>& keys);
  // Shift_L pressed and released on the same input context: the tap that
  // switches a pinyin engine between its Chinese and English modes.
  void tap_shift();

 private:
  // Runs `keys` with our own input context focused, which holds the engine
  // for that moment.
  void on_own_context(const std::function<void()>& keys);
  explicit IBusDaemon(BusLink link) : link_(std::move(link)) {}
  MessagePtr call(const char* method, const std::vector<BusLink::Arg>& args = {});
  MessagePtr call_context(const char* method, const std::vector<BusLink::Arg>& args = {});
  BusLink link_;
  // Our own input context's path, once made: it lasts as long as the
  // connection.
  std::string context_;
};

}  // namespace qv::input
