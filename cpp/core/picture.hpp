#pragma once
// Pictures as the engine hands them around, from captures to the matcher,
// the colour search, overlays and files: 8-bit pixels, rows from the top,
// one channel (gray) or three or more whose first three are blue, green, red.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::core {

// A read-only view. Strides are in bytes, so that a view of an array handed
// in from Python, or of a part of a larger picture, needs no copy.
struct PixelView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int channels = 3;
  std::ptrdiff_t row_stride = 0;    // bytes from one row to the next
  std::ptrdiff_t pixel_stride = 3;  // bytes from one pixel to the next
  std::ptrdiff_t channel_stride = 1;

  // Rows of `width * channels` bytes one after the other.
  bool packed() const {
    return channel_stride == 1 && pixel_stride == channels &&
           row_stride == static_cast<std::ptrdiff_t>(width) * channels;
  }
  // Blue, green and red of one pixel of a picture of three channels or more.
  void pixel(int row, int col, std::uint8_t out[3]) const {
    const std::uint8_t* p = data + row * row_stride + col * pixel_stride;
    out[0] = p[0];
    out[1] = p[channel_stride];
    out[2] = p[2 * channel_stride];
  }
};

// A view of packed rows.
inline PixelView packed_view(const std::uint8_t* data, int width, int height, int channels = 3) {
  return PixelView{data,     width, height, channels, static_cast<std::ptrdiff_t>(width) * channels,
                   channels, 1};
}

// A picture that owns its packed rows.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> pixels;

  PixelView view() const { return packed_view(pixels.data(), width, height, channels); }
};

}  // namespace qv::core
