#include "core/picture_bytes.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/errors.hpp"
#include "core/jpeg_header.hpp"
#include "core/jpeg_scans.hpp"

namespace qv::core {
namespace {

[[noreturn]] void refuse(const std::string& why) { throw InvalidArgument(why); }

[[noreturn]] void cut_short() { refuse("the picture's header is cut short"); }

// Bounds-checked readers of unsigned numbers in either byte order.
class Bytes {
 public:
  Bytes(std::string_view bytes, bool little) : bytes_(bytes), little_(little) {}

  std::uint32_t number(std::size_t at, std::size_t width) const {
    if (at > bytes_.size() || width > bytes_.size() - at) cut_short();
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at + i]));
      value |= little_ ? byte << (8 * i) : byte << (8 * (width - 1 - i));
    }
    return value;
  }
  std::uint32_t u8(std::size_t at) const { return number(at, 1); }
  std::uint32_t u16(std::size_t at) const { return number(at, 2); }
  std::uint32_t u32(std::size_t at) const { return number(at, 4); }

 private:
  std::string_view bytes_;
  bool little_;
};

bool starts_with(std::string_view bytes, std::string_view signature) {
  return bytes.substr(0, signature.size()) == signature;
}

using namespace std::string_view_literals;

// Products and sums of what headers declare, which may pass 2^64: a figure
// that large is refused all the same.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}
std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Whether an unchanged read of a PNG of this colour type gains an alpha
// channel: one of RGB or a palette does when a transparency chunk comes
// before the pixels.
bool png_transparency(std::string_view bytes) {
  const Bytes b(bytes, false);
  for (std::size_t at = 33; at <= bytes.size() && bytes.size() - at >= 8;) {
    const std::string_view kind = bytes.substr(at + 4, 4);
    if (kind == "tRNS") return true;
    if (kind == "IDAT" || kind == "IEND") return false;
    const std::uint64_t length = b.u32(at);
    if (length > bytes.size() - at - 8) return false;
    at += static_cast<std::size_t>(length) + 12;
  }
  return false;
}

PictureHeader png_header(std::string_view bytes) {
  const Bytes b(bytes, false);
  // The first chunk is always the 13-byte IHDR.
  if (b.u32(8) != 13 || bytes.substr(12, 4) != "IHDR") refuse("the PNG picture has no header chunk first");
  const std::uint32_t depth = b.u8(24), colour = b.u8(25);
  PictureHeader header{PictureFormat::png, b.u32(16), b.u32(20)};
  // Grey, RGB, palette (made RGB), grey and alpha, RGBA; a grey picture
  // stays grey whatever its transparency.
  header.channels = colour == 0 ? 1 : (colour == 2 || colour == 3) && !png_transparency(bytes) ? 3 : 4;
  header.sample_bytes = depth > 8 ? 2 : 1;
  return header;
}

PictureHeader jpeg_header(std::string_view bytes) {
  const JpegHeader jpeg = read_jpeg_header(bytes);
  PictureHeader header{PictureFormat::jpeg, jpeg.width, jpeg.height};
  // Four components (CMYK) are made three too.
  header.channels = jpeg.components > 1 ? 3 : 1;
  header.coefficient_bytes = jpeg.coefficient_bytes;
  return header;
}

PictureHeader bmp_header(std::string_view bytes) {
  const Bytes b(bytes, true);
  // The decoder reads the old 12-byte header and those of 36 bytes or more.
  const std::uint32_t info = b.u32(14);
  PictureHeader header{PictureFormat::bmp};
  std::uint32_t bits = 0;
  if (info == 12) {
    header.width = b.u16(18);
    header.height = b.u16(20);
    bits = b.u16(24);
  } else {
    if (info < 36) refuse("the BMP picture has an unknown header size");
    const auto width = static_cast<std::int32_t>(b.u32(18));
    const auto height = static_cast<std::int32_t>(b.u32(22));
    // A negative height stores the rows top first.
    if (width <= 0 || height == INT32_MIN) refuse("the BMP picture declares no size");
    header.width = static_cast<std::uint64_t>(width);
    header.height = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(height)));
    bits = b.u16(28);
  }
  // Alpha comes only with 32 bits; a palette of greys may give one channel.
  header.channels = bits == 32 ? 4 : 3;
  return header;
}

// Writers make strips of a few kilobytes and tiles of 256 x 256 pixels or
// so, whatever the picture's size; the decoder reserves a whole strip or tile
// at once, so one far beyond the picture is refused.
constexpr std::uint64_t kStripSlack = 1u << 20;

// The first value of a TIFF entry of bytes, shorts or longs, held in the
// entry itself when it fits, else where the entry points; nothing for other
// types.
std::optional<std::uint32_t> first_value(const Bytes& b, std::size_t entry) {
  const std::uint32_t type = b.u16(entry + 2), count = b.u32(entry + 4);
  const std::size_t width = type == 1 ? 1 : type == 3 ? 2 : type == 4 ? 4 : 0;
  if (width == 0 || count == 0) return std::nullopt;
  const std::size_t at = std::uint64_t{count} * width <= 4 ? entry + 8 : b.u32(entry + 8);
  return b.number(at, width);
}

// The fields that size a TIFF picture and its strips or tiles, read from the
// first directory the way the TIFF library reads them: the first entry of a
// tag counts and later ones are ignored, and each is one SHORT or LONG. Its
// depth and samples are one value each too (per sample, all alike).
PictureHeader tiff_header(std::string_view bytes) {
  const Bytes b(bytes, bytes[0] == 'I');
  enum { width, height, rows_per_strip, tile_width, tile_height, bits_per_sample, samples_per_pixel, photometric, kinds };
  constexpr std::array<std::uint32_t, kinds> tags = {256, 257, 278, 322, 323, 258, 277, 262};
  std::array<std::optional<std::uint32_t>, kinds> fields;
  const std::uint32_t directory = b.u32(4);
  const std::uint32_t entries = b.u16(directory);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = static_cast<std::size_t>(directory) + 2 + 12 * i;
    const auto kind = std::find(tags.begin(), tags.end(), b.u16(entry)) - tags.begin();
    if (kind == kinds || fields[kind]) continue;
    const std::uint32_t type = b.u16(entry + 2);
    if (kind == bits_per_sample || kind == samples_per_pixel || kind == photometric) {
      // Unread, they count as the deepest the decoder takes.
      fields[kind] = first_value(b, entry).value_or(kind == bits_per_sample ? 64 : kind == samples_per_pixel ? 4 : 2);
      continue;
    }
    if (b.u32(entry + 4) != 1 || (type != 3 && type != 4)) refuse("the TIFF picture declares its size oddly");
    fields[kind] = type == 3 ? b.u16(entry + 8) : b.u32(entry + 8);
  }
  if (!fields[width] || !fields[height]) refuse("the TIFF picture declares no size");
  const std::uint64_t across = *fields[width], down = *fields[height];
  // Where a field is 0 or missing, the decoder takes the picture's side; a
  // strip of 2^32-1 rows is the whole picture.
  const auto side = [&](int kind, std::uint64_t otherwise) {
    const std::uint32_t value = fields[kind].value_or(0);
    return value == 0 ? otherwise : std::uint64_t{value};
  };
  const bool tiled = fields[tile_width] || fields[tile_height];
  const std::uint64_t rows = side(rows_per_strip, down);
  PictureHeader header{PictureFormat::tiff, across, down};
  header.block_pixels = tiled ? side(tile_width, across) * side(tile_height, down)
                              : across * (rows == UINT32_MAX ? down : rows);
  // The decoder takes at most four samples of at most 64 bits.
  const std::uint64_t samples = std::min<std::uint64_t>(fields[samples_per_pixel].value_or(1), 4);
  const std::uint64_t bits = std::clamp<std::uint64_t>(fields[bits_per_sample].value_or(1), 1, 64);
  header.block_pixel_bytes = samples * ((bits + 7) / 8);
  // A grey picture (white or black as zero) of one sample stays grey.
  header.channels = fields[photometric].value_or(1) <= 1 && samples == 1 ? 1 : std::max<std::uint64_t>(samples, 3);
  header.sample_bytes = bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 32 ? 4 : 8;
  return header;
}

void refuse_costly(std::uint64_t bytes) {
  constexpr std::uint64_t megabyte = 1'000'000;
  if (bytes > kMaxDecoderBytes)
    refuse("the picture takes " + std::to_string(bytes / megabyte + (bytes % megabyte != 0)) +
           " MB to decode, more than " + std::to_string(kMaxDecoderBytes / megabyte) + " MB");
}

}  // namespace

PictureHeader read_picture_header(std::string_view bytes) {
  PictureHeader header;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv))
    header = png_header(bytes);
  else if (starts_with(bytes, "\xFF\xD8\xFF"sv))
    header = jpeg_header(bytes);
  else if (starts_with(bytes, "BM"sv))
    header = bmp_header(bytes);
  else if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv))
    header = tiff_header(bytes);
  else
    refuse("not a PNG, JPEG, BMP or TIFF picture");
  if (header.width == 0 || header.height == 0) refuse("the picture declares no size");
  // Each side is below 2^32, so the product cannot overflow.
  if (header.width * header.height > kMaxPicturePixels)
    refuse("the picture declares " + std::to_string(header.width) + " x " + std::to_string(header.height) +
           " pixels, more than " + std::to_string(kMaxPicturePixels));
  return header;
}

std::uint64_t decoding_bytes(const PictureHeader& header, int flags) {
  // The picture's type is the decoder's, changed by the flags as the image
  // library changes it: eight bits unless any depth is asked for, three
  // channels for colour, else one.
  std::uint64_t channels = header.channels, sample_bytes = header.sample_bytes;
  const bool unchanged = flags == cv::IMREAD_UNCHANGED;
  if (!unchanged) {
    if ((flags & cv::IMREAD_ANYDEPTH) == 0) sample_bytes = 1;
    const bool colour = (flags & cv::IMREAD_COLOR) != 0 || ((flags & cv::IMREAD_ANYCOLOR) != 0 && channels > 1);
    channels = colour ? 3 : 1;
  }
  const std::uint64_t pixel_bytes = channels * sample_bytes;
  const std::uint64_t picture = times(times(header.width, header.height), pixel_bytes);
  std::uint64_t held = picture;
  if (header.format == PictureFormat::jpeg) {
    held = plus(picture, header.coefficient_bytes);
  } else if (header.format == PictureFormat::tiff) {
    const std::uint64_t block = header.block_pixels, stored = header.block_pixel_bytes;
    if (sample_bytes == 1) {
      // Eight-bit pictures are read as RGBA a strip or tile at a time: the
      // TIFF library decodes the block as stored beside its RGBA, which is
      // then copied into the picture, its part of which is not made yet.
      held = plus(plus(picture, times(block, 4)), times(block, stored > pixel_bytes ? stored - pixel_bytes : 0));
    } else {
      held = plus(picture, times(block, stored));
    }
  }
  // The turn by the orientation tag comes after the decoder has let go of
  // its own buffers, and makes the picture anew beside it.
  const bool turned = (header.format == PictureFormat::jpeg || header.format == PictureFormat::png) && !unchanged &&
                      (flags & cv::IMREAD_IGNORE_ORIENTATION) == 0;
  return turned ? std::max(held, times(picture, 2)) : held;
}

void check_decoding_cost(std::string_view bytes, const PictureHeader& header, int flags) {
  if (header.format == PictureFormat::tiff &&
      header.block_pixels > std::max(times(header.width, header.height), kStripSlack))
    refuse("the TIFF picture's strips or tiles are larger than the picture");
  refuse_costly(decoding_bytes(header, flags));
  if (header.format == PictureFormat::jpeg) {
    const JpegHeader frame = read_jpeg_header(bytes);
    const std::uint64_t limit = kMaxJpegPasses * jpeg_picture_blocks(frame);
    if (jpeg_scan_work(bytes, frame, limit).blocks > limit)
      refuse("the JPEG picture's scans go over it more than " + std::to_string(kMaxJpegPasses) + " times");
  }
}

cv::Mat decode_picture(std::string_view bytes, int flags) {
  const PictureHeader header = read_picture_header(bytes);
  check_decoding_cost(bytes, header, flags);
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) refuse("the picture is too large");
  const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
  cv::Mat picture;
  try {
    picture = cv::imdecode(raw, flags);
  } catch (const cv::Exception& e) {
    refuse(std::string("the picture cannot be decoded: ") + e.what());
  }
  if (picture.empty()) refuse("the picture cannot be decoded");
  return picture;
}

}  // namespace qv::core
