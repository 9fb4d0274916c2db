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
  // The decoded picture at the file's own depth, at least three channels
  // wide (what a colour read makes of a grey one).
  std::uint64_t picture_bytes = 0;
  // What the decoder holds beside it at the same time: a progressive JPEG's
  // coefficients, a TIFF's strip or tile as stored and as RGBA.
  std::uint64_t working_bytes = 0;
};

// More pixels than this are refused before anything is decoded: 100
// megapixels, a screen many times over, some 300 MB as a colour picture.
// The Python package sets the image library's own bound to the same figure
// (OPENCV_IO_MAX_IMAGE_PIXELS, read when the library loads).
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

// The pixel count does not tell what decoding costs: sixteen-bit samples,
// a whole-picture TIFF strip or a progressive JPEG take several times the
// picture's own bytes. Decoding may hold this much at most: what the largest
// picture above takes with four 8-bit channels.
inline constexpr std::uint64_t kMaxDecoderBytes = 400'000'000;

// Encoders write a JPEG in one scan, or ten or so when progressive; scripts
// of successive approximation reach a few hundred. Each scan makes the
// decoder go over the whole picture once more, so more are refused.
inline constexpr std::uint64_t kMaxJpegScans = 500;

// The format, by its signature bytes (PNG, JPEG, BMP, TIFF), and the size
// that the header declares, read as the decoder reads it (a JPEG's by the
// JPEG library itself). core::InvalidArgument for any other bytes, a header
// that is cut short or declares no size, more than kMaxPicturePixels, a
// TIFF whose strips or tiles hold more pixels than the picture (beyond what
// writers round them up to), which the decoder would reserve, a decoder
// that would hold more than kMaxDecoderBytes, or a JPEG of more than
// kMaxJpegScans scans.
PictureHeader read_picture_header(std::string_view bytes);

// The picture decoded with the image library's read flags (cv::IMREAD_*),
// after read_picture_header has let it through; a JPEG turned by its
// orientation tag is made a second time, and both count against
// kMaxDecoderBytes unless the flags ignore the tag. core::InvalidArgument when
// it is refused or cannot be decoded; never an empty picture.
cv::Mat decode_picture(std::string_view bytes, int flags);

}  // namespace qv::core
