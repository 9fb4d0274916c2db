/*
 * Turns a list of input method switches into lines of text and back, and moves that text in and
 * out of a display record packed into integer items. Reading goes from items to text to parsed
 * switches to a check of the holders against the display; a failure at one stage discards the
 * whole segment, not just the bad line. Writing needs the KeyRecord that read_switches obtained,
 * so a caller reads, edits `switches` and writes the same SwitchRecord back.
 */
#include "input/methods/input_method_record.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "desktop/x11/display.hpp"
#include "desktop/x11/properties.hpp"
#include "input/records/lender.hpp"
#include "input/records/record_seal.hpp"

namespace qv::input {

namespace {

// Far more than ever hold one display: one switch of IBus, one per fcitx5
// input context switched, and the typing calls of a few scripts each.
constexpr size_t kMostSwitches = 16;
// These limits and kMostBytes belong together. The longest fcitx5 line is 106 characters up to the
// took-a digit, 64 holders of 26 each (blank, 8 digits, colon, 16 digits) and a line feed: 1771
// bytes. Sixteen such lines take 28336, within the 32768 that are read.
constexpr size_t kMostHolders = 64;
constexpr size_t kMostName = 64;
// What a record of that many lines and holders takes, and no more is read.
constexpr long kMostBytes = 32 * 1024;

constexpr const char* kRecord = "QV_INPUT_METHOD_SWITCHES";

bool lower_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

template <class Number>
std::optional<Number> hex_number(std::string_view s, size_t most_digits) {
  // These tests are why the result of from_chars can go unchecked: only hex digits are left, and
  // the callers allow 8 for an unsigned long and 16 for a 64-bit token, so the value fits.
  if (s.empty() || s.size() > most_digits || !lower_hex(s)) return std::nullopt;
  Number n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n, 16);
  if (n == 0) return std::nullopt;
  return n;
}

// "3a00007:00000000000000ff" gives window 0x3a00007 and token 255; "3a00007:ff" is refused for its
// short token. A second colon would land in the token and fail as a digit.
std::optional<SwitchHolder> holder_of(std::string_view word) {
  const size_t colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // A window id has 29 bits, written without leading zeros; the token with
  // all its 16 digits.
  if (word.starts_with('0')) return std::nullopt;
  const auto window = hex_number<unsigned long>(word.substr(0, colon), 8);
  const std::string_view token = word.substr(colon + 1);
  if (!window || token.size() != 16) return std::nullopt;
  const auto t = hex_number<std::uint64_t>(token, 16);
  if (!t) return std::nullopt;
  return SwitchHolder{*window, *t};
}

// Two blanks in a row give an empty word, which the field checks in switch_of refuse. A blank at
// the very end would vanish without a word, so switch_of tests for it beforehand.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    const size_t blank = line.find(' ');
    out.push_back(line.substr(0, blank));
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  }
  return out;
}

std::optional<InputMethodSwitch> switch_of(std::string_view line) {
  if (line.starts_with(' ') || line.ends_with(' ')) return std::nullopt;
  const std::vector<std::string_view> w = words(line);
  // Four fixed words and 1 to 64 holders. format_switches does not check this: a switch without
  // holders would be written as a line that makes the whole text unreadable, so it has to leave
  // the list before writing.
  if (w.size() < 5 || w.size() - 4 > kMostHolders) return std::nullopt;
  InputMethodSwitch s;
  s.method = std::string(w[0]);
  s.context = std::string(w[1]);
  if (s.method == "ibus") {
    if (s.context != "global") return std::nullopt;
  } else if (s.method == "fcitx5") {
    if (s.context.size() != 32 || !lower_hex(s.context)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!recordable_name(w[2]) || (w[3] != "0" && w[3] != "1")) return std::nullopt;
  s.was = std::string(w[2]);
  s.took_a = w[3] == "1";
  for (size_t i = 4; i < w.size(); ++i) {
    const auto h = holder_of(w[i]);
    if (!h) return std::nullopt;
    s.holders.push_back(*h);
  }
  return s;
}

std::string hex(std::uint64_t n, size_t width) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, n, 16).ptr;
  std::string s(digits, end);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

}  // namespace

// Blank and line feed are not among the marks, so a name that passes cannot break the line it is
// written into. format_switches copies `was` as it is; the test has to come before a switch is
// recorded.
bool recordable_name(std::string_view name) {
  return !name.empty() && name.size() <= kMostName && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(":_.@+-#").find(c) != std::string_view::npos;
  });
}

std::optional<std::vector<InputMethodSwitch>> parse_switches(std::string_view text) {
  // Empty text is malformed, not an empty list; write_switches therefore passes no items when
  // nothing is left to record.
  if (text.empty() || !text.ends_with('\n')) return std::nullopt;
  std::vector<InputMethodSwitch> out;
  std::set<std::pair<std::string, std::string>> seen;
  text.remove_suffix(1);
  while (true) {
    const size_t end = text.find('\n');
    auto s = switch_of(text.substr(0, end));
    // The size is tested before the push, so 16 lines pass and a 17th fails the text, as does a
    // second line for the same method and context.
    if (!s || out.size() == kMostSwitches || !seen.insert({s->method, s->context}).second) {
      return std::nullopt;
    }
    out.push_back(std::move(*s));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string format_switches(const std::vector<InputMethodSwitch>& switches) {
  std::string text;
  for (const InputMethodSwitch& s : switches) {
    text += s.method + " " + s.context + " " + s.was + (s.took_a ? " 1" : " 0");
    for (const SwitchHolder& h : s.holders) text += " " + hex(h.window, 1) + ":" + hex(h.token, 16);
    text += "\n";
  }
  return text;
}

namespace {

// The record's text, four bytes to an item (the first in the low bits),
// the last item filled up with 0, which no text holds.
std::vector<long> items_of_text(std::string_view text) {
  // Rounds up: "ibus\n" has 5 bytes and takes two items, 0x73756269 and 0x0A. The cast to unsigned
  // char below keeps a byte above 0x7F from spreading its sign over the other bytes.
  std::vector<long> items((text.size() + 3) / 4, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    items[i / 4] |= static_cast<long>(static_cast<unsigned char>(text[i])) << (8 * (i % 4));
  }
  return items;
}

std::string text_of_items(const std::vector<unsigned long>& items) {
  std::string text;
  for (unsigned long item : items) {
    for (size_t b = 0; b < 4; ++b) text += static_cast<char>((item >> (8 * b)) & 0xFF);
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// The switches of a record's content, none where they are not in the shape
// written or name a holder that no typing call has.
std::optional<std::vector<InputMethodSwitch>> switches_of(Display* dpy, const std::vector<unsigned long>& items) {
  auto switches = parse_switches(text_of_items(items));
  if (!switches) return std::nullopt;
  for (const InputMethodSwitch& s : *switches) {
    for (const SwitchHolder& h : s.holders) {
      if (!holder_shaped(dpy, {h.window, h.token})) return std::nullopt;
    }
  }
  return switches;
}

}  // namespace

SwitchRecord read_switches(Display* dpy) {
  SwitchRecord r;
  r.read = read_key_record(dpy, kRecord, kMostBytes / 4);
  if (r.read.own) {
    // A malformed segment leaves `switches` empty just as a missing one does; only `read.own`
    // still tells them apart.
    if (auto own = switches_of(dpy, *r.read.own)) r.switches = std::move(*own);
  }
  for (const std::vector<unsigned long>& others : r.read.others) {
    if (auto theirs = switches_of(dpy, others)) r.theirs.insert(r.theirs.end(), theirs->begin(), theirs->end());
  }
  return r;
}

void write_switches(Display* dpy, const SwitchRecord& record) {
  std::optional<std::vector<long>> items;
  // Only `switches` is formatted here: a change made to `theirs` is not written.
  if (!record.switches.empty()) items = items_of_text(format_switches(record.switches));
  write_key_record(dpy, kRecord, items, record.read);
}

}  // namespace qv::input
