#pragma once
// Picture files as bytes, for every command that reads one (templates,
// clipboard pictures, picture sizes, page shots). The image library picks a
// decoder by the bytes alone, whatever a file is called, and some of its
// decoders abort the process or allocate gigabytes on a few hostile bytes:
// only the formats that the commands take reach it, told by their signature,
// and only once their header declares a sane size.
#include <cstdint>
#include <string_view>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#pragma GCC diagnostic pop

namespace qv::core {

enum class PictureFormat { png, jpeg, bmp, tiff };

struct PictureHeader {
  PictureFormat format = PictureFormat::png;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// More pixels than this are refused before anything is decoded: 100
// megapixels, a screen many times over, some 300 MB as a colour picture.
// The Python package sets the image library's own bound to the same figure
// (OPENCV_IO_MAX_IMAGE_PIXELS, read when the library loads).
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

// The format, by its signature bytes (PNG, JPEG, BMP, TIFF), and the size
// that the header declares, read as the decoder reads it (a JPEG's by the
// JPEG library itself). core::InvalidArgument for any other bytes, a header
// that is cut short or declares no size, more than kMaxPicturePixels, or a
// TIFF whose strips or tiles hold more pixels than the picture (beyond what
// writers round them up to), which the decoder would reserve.
PictureHeader read_picture_header(std::string_view bytes);

// The picture decoded with the image library's read flags (cv::IMREAD_*),
// after read_picture_header has let it through. core::InvalidArgument when
// it is refused or cannot be decoded; never an empty picture.
cv::Mat decode_picture(std::string_view bytes, int flags);

}  // namespace qv::core
