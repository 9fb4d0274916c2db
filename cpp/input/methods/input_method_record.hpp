#pragma once
// The input methods that typing calls switched to direct input on a display,
// recorded on its records root (QV_INPUT_METHOD_SWITCHES) as the keyboard's
// group is (typing_keyboard.hpp): what each was before, and the typing calls
// that hold the switch, each named by its Lender. A switch lasts while any
// call holds it and is given back by the last; a holder that has gone (a
// script killed while typing) leaves it to the next typing call, which gives
// it back while the input method is still as the switch left it.
//
// The record is text, one switch a line:
//   <ibus|fcitx5> <context> <was> <took a: 0|1> <window>:<token>...
// the context "global" for IBus's global engine and an input context's id
// for fcitx5, `was` the engine or input method switched from, holders in
// hexadecimal.
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/records/record_seal.hpp"

namespace qv::input {

struct SwitchHolder {
  Window window = 0;
  std::uint64_t token = 0;
  bool operator==(const SwitchHolder&) const = default;
};

struct InputMethodSwitch {
  std::string method;   // "ibus" or "fcitx5"
  std::string context;  // "global" (IBus) or the input context's id (fcitx5)
  std::string was;      // the engine or input method switched from
  bool took_a = false;  // IBus: whether that engine took the key a then
  std::vector<SwitchHolder> holders;
  bool operator==(const InputMethodSwitch&) const = default;
};

// Whether a name can be recorded as `was`: engine and input method names are
// short words of ASCII letters, digits and a few marks ("xkb:us::eng",
// "table:wubi-jidian86").
bool recordable_name(std::string_view name);

// Any client can write the record: only one in the shape written here is
// read (each line as above, a method once per context, a known number of
// lines and of holders, holders with a window and a token); anything else
// is none, and the next switch replaces it.
std::optional<std::vector<InputMethodSwitch>> parse_switches(std::string_view text);
std::string format_switches(const std::vector<InputMethodSwitch>& switches);

// The record on the display's records root, and a new one in its place; the
// caller holds the display lock. The text is a segment of the record
// (record_seal.hpp), four bytes to an item: this records key's switches,
// when its segment is sealed and current and in the shape written with
// holders that a typing call can have; other keys' switches, to look at only
// (their segments are written back as they are).
struct SwitchRecord {
  std::vector<InputMethodSwitch> switches;  // this key's
  std::vector<InputMethodSwitch> theirs;    // other keys'
  KeyRecord read;
};
SwitchRecord read_switches(Display* dpy);
// This key's switches (none deletes its segment) before the other keys'.
void write_switches(Display* dpy, const SwitchRecord& record);

}  // namespace qv::input
