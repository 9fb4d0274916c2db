#pragma once
// The scans of a JPEG picture as its decoder reads them, and the work they
// make: each scan sends the decoder over every block of the components it
// holds, whether or not it brings data, so a few kilobytes of scan headers
// over a large picture hold a command for minutes.
#include <cstdint>
#include <string_view>

#include "core/jpeg_header.hpp"

namespace qv::core {

struct JpegScanWork {
  std::uint64_t scans = 0;
  // Blocks the decoder goes over, summed over the scans.
  std::uint64_t blocks = 0;
};

// The blocks of the whole picture, every component counted once.
std::uint64_t jpeg_picture_blocks(const JpegHeader& frame);

// The scans that the decoder reads from `bytes`, whose frame is `frame`
// (read_jpeg_header), found the way the JPEG library finds them: segments
// with a length are skipped by it at the top level; in a scan's data the
// decoder stops at the first marker, and with a restart interval it takes
// the next marker at each restart, skipping those that end no scan (numbers
// below the frame markers) to the next marker. Reading stops where the
// library stops (the end of the image, a marker it refuses, a second frame,
// a second scan in a picture of one) and, to keep the count itself cheap,
// once `limit` blocks are passed. Never fewer scans or blocks than the
// decoder reads, up to that limit.
JpegScanWork jpeg_scan_work(std::string_view bytes, const JpegHeader& frame, std::uint64_t limit);

}  // namespace qv::core
