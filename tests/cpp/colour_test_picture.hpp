#pragma once
// A small BGR picture for the colour tests: black, with pixels painted by
// row and column in RGB.
#include <cstdint>
#include <vector>

#include "core/picture.hpp"

namespace qv::colour::testing {

class Picture {
 public:
  Picture(int rows, int cols) : rows_(rows), cols_(cols), bgr_(static_cast<size_t>(rows) * cols * 3) {}
  Picture& paint(int row, int col, int red, int green, int blue) {
    std::uint8_t* p = &bgr_[(static_cast<size_t>(row) * cols_ + col) * 3];
    p[0] = static_cast<std::uint8_t>(blue);
    p[1] = static_cast<std::uint8_t>(green);
    p[2] = static_cast<std::uint8_t>(red);
    return *this;
  }
  Picture& paint(int row, int col, unsigned rgb) {
    return paint(row, col, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
  core::PixelView view() const { return core::packed_view(bgr_.data(), cols_, rows_); }

 private:
  int rows_;
  int cols_;
  std::vector<std::uint8_t> bgr_;
};

}  // namespace qv::colour::testing
