#pragma once
// A JPEG picture's header as the JPEG library reads it, which is how the
// image library's decoder reads it too: a reader of our own would sooner or
// later read some bytes differently (fill bytes, stuffed bytes, a second
// frame header) and check another size than gets decoded.
#include <cstdint>
#include <string_view>

namespace qv::core {

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  // What the decoder holds besides the picture it makes: a picture stored in
  // several scans (progressive, or one component a scan) is gathered whole,
  // as coefficients of two bytes each, before any row comes out.
  std::uint64_t coefficient_bytes = 0;
};

// core::InvalidArgument with the library's reason when the header cannot be
// read (no frame before the first scan, a size beyond the library's own
// bound, bytes cut short).
JpegHeader read_jpeg_header(std::string_view bytes);

// How many scans the picture holds, counted as the decoder meets them: at
// the top level bytes up to the next marker are skipped, marker segments by
// their length, and a scan's data runs to the first marker that is not a
// restart. Never fewer than the decoder would read.
std::uint64_t count_jpeg_scans(std::string_view bytes);

}  // namespace qv::core
