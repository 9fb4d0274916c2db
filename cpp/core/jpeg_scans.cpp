#include "core/jpeg_scans.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace qv::core {
namespace {

// No marker: where the bytes end, or none is held.
constexpr int kNone = -1;
constexpr unsigned char kTem = 0x01, kFirstFrameMarker = 0xC0, kFirstRestart = 0xD0, kStartOfImage = 0xD8,
                        kEndOfImage = 0xD9, kStartOfScan = 0xDA, kRestartInterval = 0xDD;

bool is_restart(int code) { return code >= kFirstRestart && code < kFirstRestart + 8; }

// The frames the library decodes: Huffman or arithmetic coded, sequential
// or progressive. The other frame kinds end the decoding.
bool is_frame(int code) {
  return code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC9 || code == 0xCA;
}

// The segments with a length that the library reads or skips at the top
// level: tables, the number of lines, applications' data and comments. It
// reads each to its length exactly or fails.
bool is_segment(int code) {
  return code == 0xC4 || code == 0xCC || code == 0xDB || code == 0xDC || code == 0xFE || (code >= 0xE0 && code <= 0xEF);
}

// The bytes from a position on, read as the library's marker reader reads
// them.
class Markers {
 public:
  explicit Markers(std::string_view bytes) : bytes_(bytes) {}

  // The next marker's code, kNone when the bytes end first: bytes other
  // than FF are skipped, a run of FF is fill, and FF 00 is a stuffed data
  // byte.
  int next() {
    while (at_ < bytes_.size()) {
      if (byte(at_++) != 0xFF) continue;
      while (at_ < bytes_.size() && byte(at_) == 0xFF) ++at_;
      if (at_ == bytes_.size()) break;
      const unsigned char code = byte(at_++);
      if (code != 0) return code;
    }
    return kNone;
  }

  // The length of the segment that starts here (its two bytes count
  // themselves); none when the bytes end first.
  std::optional<std::size_t> length() const {
    if (bytes_.size() - at_ < 2) return std::nullopt;
    return std::size_t{byte(at_)} << 8 | byte(at_ + 1);
  }

  // Past the segment that starts here; false when the bytes end first. A
  // length below 2 skips the length alone, as the library does.
  bool skip_segment() {
    const auto size = length();
    if (!size) return false;
    at_ += std::min(std::max<std::size_t>(*size, 2), bytes_.size() - at_);
    return true;
  }

  // A restart interval segment's value; none where the library refuses it
  // or the bytes end (and nothing follows to read).
  std::optional<std::uint32_t> restart_interval() {
    if (length() != 4u || bytes_.size() - at_ < 4) return std::nullopt;
    const std::uint32_t value = std::uint32_t{byte(at_ + 2)} << 8 | byte(at_ + 3);
    at_ += 4;
    return value;
  }

  // The components of the scan header that starts here, and past it; none
  // where the library refuses it (1 to 4 components, a length to match).
  // Where the bytes end inside it, the library reads on in the end-of-image
  // marker that it puts after them: a component cut off is unknown (-1).
  std::optional<std::vector<int>> scan_components() {
    const auto size = length();
    if (!size || bytes_.size() - at_ < 3) return std::nullopt;
    const std::size_t count = byte(at_ + 2);
    if (count < 1 || count > 4 || *size != 2 * count + 6) return std::nullopt;
    std::vector<int> ids;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t id = at_ + 3 + 2 * i;
      ids.push_back(id < bytes_.size() ? byte(id) : -1);
    }
    at_ += std::min(*size, bytes_.size() - at_);
    return ids;
  }

 private:
  unsigned char byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

  std::string_view bytes_;
  std::size_t at_ = 2;  // after the start of the image
};

struct Scan {
  std::uint64_t mcus = 0;
  std::uint64_t blocks = 0;
};

std::uint64_t divided_up(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step; }

// The units of a scan of the components `ids`: one block each when it holds
// one component, else a unit of every component's sampled blocks. An id the
// frame lacks makes the decoder refuse the scan; it counts as the largest
// component, so that the count never falls short.
Scan scan_of(const JpegHeader& frame, const std::vector<int>& ids) {
  const auto blocks_of = [](const JpegComponent& c) { return std::uint64_t{c.width_in_blocks} * c.height_in_blocks; };
  const auto unit_of = [](const JpegComponent& c) { return static_cast<std::uint64_t>(c.h_sampling * c.v_sampling); };
  const auto part_of = [&](int id, auto size) {
    const auto found =
        std::find_if(frame.parts.begin(), frame.parts.end(), [id](const JpegComponent& c) { return c.id == id; });
    if (found != frame.parts.end()) return *found;
    return *std::max_element(frame.parts.begin(), frame.parts.end(),
                             [&](const JpegComponent& a, const JpegComponent& b) { return size(a) < size(b); });
  };
  Scan scan;
  if (ids.size() == 1) {
    scan.mcus = blocks_of(part_of(ids.front(), blocks_of));
    scan.blocks = scan.mcus;
    return scan;
  }
  scan.mcus = divided_up(frame.width, 8u * static_cast<unsigned>(frame.max_h_sampling)) *
              divided_up(frame.height, 8u * static_cast<unsigned>(frame.max_v_sampling));
  std::uint64_t per_unit = 0;
  for (int id : ids) per_unit += unit_of(part_of(id, unit_of));
  scan.blocks = scan.mcus * per_unit;
  return scan;
}

// Reads through a scan's data as its decoder does and answers the marker it
// leaves for the top level, if any. The decoder never reads past a marker in
// the data; without a restart interval the first marker ends the scan. With
// one, each restart takes the next marker: the expected restart goes by, and
// any other is handled as the library resynchronises: markers below the
// frame markers are skipped to the next marker, one of the next two restarts
// waits for its turn, one of the last two is skipped, any other restart is
// dropped, and any other marker stays for the top level.
int read_scan_data(Markers& markers, std::uint64_t mcus, std::uint32_t restart_interval) {
  if (restart_interval == 0 || mcus <= restart_interval) return kNone;
  const std::uint64_t restarts = (mcus - 1) / restart_interval;
  int held = kNone;
  unsigned expected = 0;
  const auto is = [](int code, unsigned number) { return code == kFirstRestart + static_cast<int>(number & 7); };
  for (std::uint64_t restart = 0; restart < restarts; ++restart) {
    if (held == kNone && (held = markers.next()) == kNone) return kNone;
    if (is(held, expected)) {
      held = kNone;
    } else {
      for (;;) {
        if (held < kFirstFrameMarker || (is_restart(held) && (is(held, expected - 1) || is(held, expected - 2)))) {
          if ((held = markers.next()) == kNone) return kNone;
          continue;
        }
        if (is_restart(held) && !is(held, expected + 1) && !is(held, expected + 2)) held = kNone;
        break;
      }
    }
    expected = (expected + 1) & 7;
    // A marker that is no restart stays where it is at every restart left.
    if (held != kNone && !is_restart(held)) break;
  }
  return held;
}

}  // namespace

std::uint64_t jpeg_picture_blocks(const JpegHeader& frame) {
  std::uint64_t blocks = 0;
  for (const auto& part : frame.parts) blocks += std::uint64_t{part.width_in_blocks} * part.height_in_blocks;
  return blocks;
}

JpegScanWork jpeg_scan_work(std::string_view bytes, const JpegHeader& frame, std::uint64_t limit) {
  if (frame.parts.empty()) return {};
  JpegScanWork work;
  Markers markers(bytes);
  std::uint32_t restart_interval = 0;
  bool framed = false;
  int held = kNone;
  while (work.blocks <= limit) {
    const int code = held != kNone ? held : markers.next();
    held = kNone;
    if (code == kNone || code == kEndOfImage || code == kStartOfImage) break;
    if (is_restart(code) || code == kTem) continue;
    if (is_frame(code)) {
      // A second frame ends the decoding.
      if (framed || !markers.skip_segment()) break;
      framed = true;
      continue;
    }
    if (code == kRestartInterval) {
      const auto interval = markers.restart_interval();
      if (!interval) break;
      restart_interval = *interval;
      continue;
    }
    if (is_segment(code)) {
      if (!markers.skip_segment()) break;
      continue;
    }
    // Any other marker but a scan ends the decoding.
    if (code != kStartOfScan) break;
    const auto ids = markers.scan_components();
    if (!ids) break;
    ++work.scans;
    // A picture of one scan is decoded row by row; a second scan header
    // ends the decoding.
    if (!frame.multiple_scans && work.scans > 1) break;
    const Scan scan = scan_of(frame, *ids);
    work.blocks += scan.blocks;
    held = read_scan_data(markers, scan.mcus, restart_interval);
  }
  return work;
}

}  // namespace qv::core
