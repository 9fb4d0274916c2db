#pragma once
// The records that this package's processes leave for each other on the
// records root (cross_process_lock.hpp: the keyboard's group and locks,
// keycodes lent, input methods switched, keys and buttons held down), so that
// what a process that has gone left behind is put right by the next. Any
// client of the display can write them, another user's too, and a holder
// named in one is only a window id, which any client can copy or choose. So
// each record is sealed: the first 128 bits of an HMAC-SHA-256 of its name
// and content, keyed with the user's records key (core/records_key.hpp),
// which no X client can read.
//
// Processes of other records keys type on the same display (another user's
// robots, a robot run as root beside the user's state folder, one whose
// state folder cannot be made and which seals with a key of its own). So a
// record is a list of segments, each one key's: the key's id (a digest of the
// key, which tells nothing of it), the segment's generation
// (record_generation.hpp), the content's length, the content and the seal of
// all of these. A segment of this process's key counts only with its seal
// and of a current generation; one of another key is that key's processes'
// to act on: it is written back unchanged, and looked at only as far as
// another key's content can be trusted (what it holds is not taken).
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::input {

// The seal, in 32-bit items after the content.
inline constexpr size_t kSealItems = 4;
// Before a segment's content: the key's id in two items, the generation,
// the content's length.
inline constexpr size_t kSegmentHeadItems = 4;
inline constexpr size_t kSegmentItems = kSegmentHeadItems + kSealItems;

// This process's segment of `content` at `generation`, sealed.
std::vector<long> sealed_segment(std::string_view record, std::uint32_t generation,
                                 const std::vector<long>& content);

struct Segment {
  bool own = false;  // of this process's key, with its seal
  std::uint32_t generation = 0;
  std::vector<unsigned long> content;
  std::vector<long> whole;  // as read, to write another key's back unchanged
};
// The segments of a record read as items, in order. A segment that bears
// this key's id without its seal, and anything that is no segment (a length
// past the end, items left over), is left out, and `strays` set.
struct Segments {
  std::vector<Segment> list;
  bool strays = false;
};
Segments split_segments(std::string_view record, const std::vector<unsigned long>& items,
                        size_t most_content);

// A record that each key has one segment of, on the records root: what this
// process's key keeps there, and other keys' segments.
struct KeyRecord {
  std::optional<std::vector<unsigned long>> own;     // the content of this key's current segment
  std::uint32_t generation = 0;                      // the latest of this key's known
  std::vector<std::vector<unsigned long>> others;    // other keys' contents, to look at only
  std::vector<long> others_whole;                    // their segments, to write back unchanged
  bool strays = false;  // something else is there, which the next write drops
  bool any() const { return own.has_value() || !others.empty() || strays; }
};
// Reads at most `most_content` items of content per segment; the caller
// holds the display lock.
KeyRecord read_key_record(Display* dpy, const char* record, size_t most_content);
// Writes this key's segment of `own` (none leaves it out) before the other
// keys' segments as read, in place of whatever is there (nothing left deletes
// the record), and notes its generation once the server has it.
void write_key_record(Display* dpy, const char* record, const std::optional<std::vector<long>>& own,
                      const KeyRecord& read);

}  // namespace qv::input
