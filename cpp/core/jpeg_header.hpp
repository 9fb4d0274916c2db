#pragma once
// A JPEG picture's header as the JPEG library reads it, which is how the
// image library's decoder reads it too: a reader of our own would sooner or
// later read some bytes differently (fill bytes, stuffed bytes, a second
// frame header) and check another size than gets decoded.
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::core {

// One colour component of the frame, as the decoder lays it out.
struct JpegComponent {
  int id = 0;
  int h_sampling = 1;
  int v_sampling = 1;
  std::uint32_t width_in_blocks = 0;
  std::uint32_t height_in_blocks = 0;
};

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  // Whether the decoder reads more than one scan: a progressive picture, or
  // one whose first scan holds some of the components only. It then gathers
  // the whole picture as coefficients, two bytes each, before any row comes
  // out; a picture of one scan is decoded row by row, and a second scan ends
  // the decoding.
  bool multiple_scans = false;
  std::uint64_t coefficient_bytes = 0;
  std::vector<JpegComponent> parts;
  int max_h_sampling = 1;
  int max_v_sampling = 1;
};

// core::InvalidArgument with the library's reason when the header cannot be
// read (no frame before the first scan, a size beyond the library's own
// bound, bytes cut short).
JpegHeader read_jpeg_header(std::string_view bytes);

}  // namespace qv::core
