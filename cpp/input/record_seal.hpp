#pragma once
// The records that this package's processes leave for each other on the
// root window (the keyboard's group and locks, keycodes lent, input methods
// switched, keys and buttons held down), so that what a process that has
// gone left behind is put right by the next. Any client of the display can
// write them, another user's too, and a holder named in one is only a window
// id, which any client can copy or choose. So each record is sealed: the
// first 128 bits of an HMAC-SHA-256 of its name and content, keyed with the
// user's records key (core/records_key.hpp), which no X client can read. A
// record without the seal its content has is none: it is never acted on, and
// the next change of the record replaces it.
#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::input {

// The seal, in 32-bit items after the content.
inline constexpr size_t kSealItems = 4;

// Appends the seal of `items` (a record of 32-bit items, each as its low 32
// bits) under the record's name.
void seal_items(std::string_view record, std::vector<long>& items);
// Whether items [at, at + count) end with the seal of those before it. Xlib
// hands 32-bit items over as longs, widened with their sign.
bool sealed(std::string_view record, const std::vector<unsigned long>& items, size_t at, size_t count);

// The seal of a text record, in 32 lowercase hexadecimal digits.
std::string text_seal(std::string_view record, std::string_view text);

// A sealed record of 32-bit CARDINAL items on the root window, named by its
// property; the caller holds the display lock.
struct RootRecord {
  std::vector<unsigned long> items;  // the content, without its seal; empty when none is there
  bool strays = false;               // something else is there, which a write replaces
};
// Reads at most `most_items` items of content.
RootRecord read_root_record(Display* dpy, const char* record, size_t most_items);
// Writes `items` sealed, in place of whatever is there; none deletes it.
void write_root_record(Display* dpy, const char* record, std::vector<long> items);

}  // namespace qv::input
