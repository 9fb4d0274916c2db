#pragma once
// A read-only view of 8-bit pixels whose first three channels are blue,
// green, red, as captures hand them over; strides in bytes, so that a view of
// a part of a larger picture needs no copy.
#include <cstddef>
#include <cstdint>

namespace qv::colour {

struct BgrView {
  const std::uint8_t* data = nullptr;
  int rows = 0;
  int cols = 0;
  std::ptrdiff_t row_stride = 0;    // bytes from one row to the next
  std::ptrdiff_t pixel_stride = 3;  // bytes from one pixel to the next
  std::ptrdiff_t channel_stride = 1;

  // Blue, green and red of one pixel, gathered so that tests need not care
  // about the strides.
  void pixel(int r, int c, std::uint8_t out[3]) const {
    const std::uint8_t* p = data + r * row_stride + c * pixel_stride;
    out[0] = p[0];
    out[1] = p[channel_stride];
    out[2] = p[2 * channel_stride];
  }
};

// A view of packed rows of BGR pixels.
inline BgrView packed_view(const std::uint8_t* data, int rows, int cols) {
  return BgrView{data, rows, cols, static_cast<std::ptrdiff_t>(cols) * 3, 3, 1};
}

}  // namespace qv::colour
