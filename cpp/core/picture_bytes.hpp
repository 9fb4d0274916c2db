#pragma once
// Picture files as bytes, for every command that reads one (templates,
// clipboard pictures, picture sizes, page shots). The image library picks a
// decoder by the bytes alone, whatever a file is called, and some of its
// decoders abort the process or allocate gigabytes on a few hostile bytes:
// only the formats that the commands take reach it, told by their signature,
// and only once their header declares a sane size and nothing in the file
// makes decoding cost far more than its pixels.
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
  // What a read of the picture unchanged makes: channels (1, 3 or 4) and
  // bytes a sample (1, 2, 4 or 8).
  std::uint64_t channels = 3;
  std::uint64_t sample_bytes = 1;
  // What the decoder holds beside the picture: a JPEG of several scans its
  // coefficients; a TIFF a strip or tile at a time, of this many pixels of
  // this many bytes as stored.
  std::uint64_t coefficient_bytes = 0;
  std::uint64_t block_pixels = 0;
  std::uint64_t block_pixel_bytes = 0;
};

// More pixels than this are refused before anything is decoded: 120
// megapixels, room above the pictures of today's 100-megapixel cameras
// (11648 x 8736, 101.8 megapixels), some 360 MB as a colour picture. The Python package sets the image library's own bound to
// the same figure (OPENCV_IO_MAX_IMAGE_PIXELS, read when the library loads).
inline constexpr std::uint64_t kMaxPicturePixels = 120'000'000;

// What decoding may hold at once: what the deepest picture of 8- or 16-bit
// samples within the pixel bound takes, four 16-bit channels in one TIFF
// strip read unchanged (the strip as stored beside the picture), 16 bytes a
// pixel. Every such picture decodes whatever its layout; only samples of 32
// or 64 bits in large pictures go beyond.
inline constexpr std::uint64_t kMaxDecoderBytes = 16 * kMaxPicturePixels;

// Each scan of a JPEG sends the decoder over the blocks of its components
// once more, data or none. Encoders' progressive scripts go over a picture
// about five times; more than this many times is refused.
inline constexpr std::uint64_t kMaxJpegPasses = 16;

// The format, by its signature bytes (PNG, JPEG, BMP, TIFF), and the size
// that the header declares, read as the decoder reads it (a JPEG's by the
// JPEG library itself). core::InvalidArgument for any other bytes, a header
// that is cut short or declares no size, or more than kMaxPicturePixels.
// What decoding would cost is not looked at: a command that wants the size
// alone gets it.
PictureHeader read_picture_header(std::string_view bytes);

// What the image library holds at once while it decodes the picture with
// these read flags (cv::IMREAD_*): the picture it makes, with what its
// decoder holds beside it, or the picture twice where the flags have it
// turned by its orientation tag.
std::uint64_t decoding_bytes(const PictureHeader& header, int flags);

// Refuses (core::InvalidArgument) what would cost far more to decode than its
// pixels: more than kMaxDecoderBytes held (decoding_bytes), a TIFF whose
// strips or tiles hold more pixels than the picture (beyond what writers
// round them up to), which the decoder reserves whole, or a JPEG whose scans
// go over it more than kMaxJpegPasses times.
void check_decoding_cost(std::string_view bytes, const PictureHeader& header, int flags);

// The picture decoded with the image library's read flags, after
// read_picture_header and check_decoding_cost have let it through.
// core::InvalidArgument when it is refused or cannot be decoded; never an
// empty picture.
cv::Mat decode_picture(std::string_view bytes, int flags);

}  // namespace qv::core
