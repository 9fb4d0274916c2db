/*
 * Turns device-independent bitmaps into whole bitmap files and back, and re-encodes other pictures
 * as BMP or PNG. The first path works on raw bytes: pixel_offset checks the header and measures
 * what precedes the pixels, and bitmap_file relies on that check before it writes a file header in
 * front. dib_of is the unchecked reverse. The other path goes through an OpenCV matrix, from
 * core::decode_picture to encode, so the original bytes are not kept. Nothing is shared between
 * calls.
 */
#include "desktop/clipboard/bitmap.hpp"

#include <cstdint>
#include <cstdlib>

// OpenCV's headers combine enums in a way C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/errors.hpp"
#include "core/picture_bytes.hpp"
#include "files/file_contents.hpp"

namespace qv::desktop::clipboard {
namespace {

constexpr std::size_t kFileHeader = 14;

// Opaque colour, as stored: orientation tags are not applied.
constexpr int kPictureFlags = cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION;

// Reads little-endian on any host. The cast to unsigned char stops a byte such as 0xFF from
// sign-extending over the higher bytes. There is no bounds check, so callers first make sure that
// at + 4 is within the string.
std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

// Low byte first: 1078 (0x436) goes out as 36 04 00 00.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

[[noreturn]] void not_a_bitmap(const std::string& why) {
  throw core::InvalidArgument("the clipboard's bitmap is not valid: " + why);
}

// Compression kinds of the information header.
enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// The encoder can fail by returning false or by throwing cv::Exception; both leave here as
// core::Error, so callers need not know OpenCV's exceptions.
std::string encode(const cv::Mat& picture, const char* ext) {
  std::vector<uchar> bytes;
  try {
    if (!cv::imencode(ext, picture, bytes)) throw core::Error(std::string("cannot encode the picture as ") + ext);
  } catch (const cv::Exception& e) {
    throw core::Error(std::string("cannot encode the picture as ") + ext + ": " + e.what());
  }
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::size_t pixel_offset(const std::string& dib) {
  // Covers every read of the 12-byte branch below, whose last field ends at byte 12.
  if (dib.size() < 12) not_a_bitmap("too short for an information header");
  const std::uint32_t header = u32(dib, 0);
  std::uint64_t before_pixels = header;
  std::uint64_t width = 0, height = 0;
  unsigned bits = 0;
  std::uint32_t compression = kRgb;
  if (header == 12) {
    // The oldest header: 16-bit sizes and a table of 3-byte colours.
    width = u16(dib, 4);
    height = u16(dib, 6);
    bits = u16(dib, 10);
    // At 8 bits this adds 3 * 256 = 768 bytes. The depth itself is checked further down, but the
    // shift is already bounded here.
    if (bits <= 8) before_pixels += 3ull << bits;
  } else {
    // Must come before the reads below, which reach byte 36: a header of at least 40 bytes that
    // fits in the data covers them.
    if (header < 40 || header > 124 || header > dib.size()) not_a_bitmap("unknown header size");
    const std::int32_t w = static_cast<std::int32_t>(u32(dib, 4));
    const std::int32_t h = static_cast<std::int32_t>(u32(dib, 8));
    bits = u16(dib, 14);
    compression = u32(dib, 16);
    const std::uint32_t colours = u32(dib, 32);
    if (w <= 0 || h == 0 || h == INT32_MIN) not_a_bitmap("no width or height");
    width = static_cast<std::uint64_t>(w);
    // A negative height means rows stored from the top down; only its magnitude matters for the
    // size.
    height = static_cast<std::uint64_t>(std::llabs(h));
    // Only the 40-byte header keeps its colour masks after itself; newer
    // headers hold them inside.
    if (header == 40 && compression == kBitfields) before_pixels += 12;
    if (header == 40 && compression == kAlphaBitfields) before_pixels += 16;
    // A stated colour count replaces the default table size, and counts at depths above 8 bits
    // too. The limit keeps the table to 262144 bytes.
    if (colours > 0) {
      if (colours > (1u << 16)) not_a_bitmap("too many colours");
      before_pixels += 4ull * colours;
    } else if (bits <= 8) {
      before_pixels += 4ull << bits;
    }
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    not_a_bitmap("unknown colour depth");
  if (width == 0 || height == 0) not_a_bitmap("no width or height");
  // Has to precede the subtraction below, which is unsigned and would wrap to a huge remainder.
  if (before_pixels > dib.size()) not_a_bitmap("cut short before its pixels");
  if (compression == kRgb || compression == kBitfields || compression == kAlphaBitfields) {
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes. Width and height stay below 2^31 and the depth is at most 32, so row *
    // height fits in 64 bits.
    const std::uint64_t row = (width * bits + 31) / 32 * 4;
    if (row * height > dib.size() - before_pixels) not_a_bitmap("cut short in its pixels");
  } else if (compression != kRle8 && compression != kRle4 && dib.size() == before_pixels) {
    not_a_bitmap("no pixels");
  }
  // A 40-byte header at 8 bits with no stated colour count gives 14 + 40 + 1024 = 1078.
  return kFileHeader + static_cast<std::size_t>(before_pixels);
}

std::string bitmap_file(const std::string& dib) {
  const std::size_t offset = pixel_offset(dib);
  // The file header stores the total size in 32 bits. The offset never exceeds that total, so this
  // check covers both casts.
  if (dib.size() > 0xFFFFFFFFull - kFileHeader) not_a_bitmap("too large for a bitmap file");
  std::string out = "BM";
  put32(out, static_cast<std::uint32_t>(kFileHeader + dib.size()));
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(offset));
  out += dib;
  return out;
}

// Nothing is validated here. A "BM" string of 14 bytes or fewer comes back unchanged, and
// pixel_offset then refuses it, as those letters read as a header size of at least 19778.
std::string dib_of(const std::string& image_bmp) {
  // A bare information header begins with its size (12 to 124), never "BM".
  if (image_bmp.size() > kFileHeader && image_bmp.compare(0, 2, "BM") == 0) return image_bmp.substr(kFileHeader);
  return image_bmp;
}

std::string bitmap_file_of_picture(const std::string& encoded) {
  cv::Mat picture;
  try {
    picture = core::decode_picture(encoded, kPictureFlags);
  } catch (const core::InvalidArgument& e) {
    throw core::InvalidArgument(std::string("the clipboard's picture cannot be decoded: ") + e.what());
  }
  return encode(picture, ".bmp");
}

std::vector<Offer> picture_offers(const std::string& path) {
  cv::Mat picture;
  try {
    // Errors of read_file other than core::InvalidArgument pass through without the "not a
    // picture" prefix.
    picture = core::decode_picture(files::read_file(path), kPictureFlags);
  } catch (const core::InvalidArgument& e) {
    throw core::InvalidArgument("not a picture: " + path + ": " + e.what());
  }
  // Both forms are encoded up front from one matrix, so a failure in either yields no offers at
  // all.
  auto png = std::make_shared<const std::string>(encode(picture, ".png"));
  auto bmp = std::make_shared<const std::string>(encode(picture, ".bmp"));
  return {{"image/png", "image/png", png}, {"image/bmp", "image/bmp", bmp}};
}

}  // namespace qv::desktop::clipboard
