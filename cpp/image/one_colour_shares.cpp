#include "image/one_colour_shares.hpp"

#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace qv::image {

OneColourShares::OneColourShares(const core::PixelView& area, const core::PixelView& templ)
    : width_(templ.width),
      height_(templ.height),
      pixels_(static_cast<double>(templ.width) * templ.height),
      stride_(static_cast<std::size_t>(area.width) + 1),
      counts_(stride_ * (static_cast<std::size_t>(area.height) + 1)) {
  const cv::Mat pixels(area.height, area.width, CV_8UC(area.channels),
                       const_cast<std::uint8_t*>(area.data),
                       static_cast<std::size_t>(area.row_stride));
  cv::Scalar colour;
  for (int c = 0; c < templ.channels; ++c) colour[c] = templ.data[c];
  cv::Mat same;
  cv::inRange(pixels, colour, colour, same);
  // 0 or 1 a pixel, so that the counts of an area as large as X can address
  // (2^30 pixels) stay within 32 bits.
  cv::bitwise_and(same, cv::Scalar(1), same);
  cv::Mat counts(area.height + 1, area.width + 1, CV_32S, counts_.data());
  cv::integral(same, counts, CV_32S);
}

}  // namespace qv::image
