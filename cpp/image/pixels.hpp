#pragma once
// Pictures that the matcher reads: 8-bit pixels, one channel (gray) or three
// (blue, green, red), rows packed from the top.
#include <cstdint>
#include <vector>

namespace qv::image {

struct PixelView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;
};

struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;

  PixelView view() const { return PixelView{pixels.data(), width, height, channels}; }
};

// A placement of a template: its top-left pixel in the searched area and
// its normalised correlation coefficient.
struct Match {
  int x = 0;
  int y = 0;
  double score = 0;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

}  // namespace qv::image
