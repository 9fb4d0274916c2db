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

// The decoded picture's bytes: a colour read makes three channels of a
// grey picture, an unchanged read keeps four and sixteen-bit samples.
std::uint64_t picture_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                            std::uint64_t bytes_per_sample) {
  return width * height * std::max<std::uint64_t>(channels, 3) * bytes_per_sample;
}

PictureHeader png_header(std::string_view bytes) {
  const Bytes b(bytes, false);
  // The first chunk is always the 13-byte IHDR.
  if (b.u32(8) != 13 || bytes.substr(12, 4) != "IHDR") refuse("the PNG picture has no header chunk first");
  const std::uint32_t depth = b.u8(24), colour = b.u8(25);
  // Grey, (unused), RGB, palette (made RGB or RGBA), grey and alpha, (unused), RGBA.
  constexpr std::array<std::uint64_t, 7> channels = {1, 4, 3, 4, 2, 4, 4};
  PictureHeader header{PictureFormat::png, b.u32(16), b.u32(20)};
  header.picture_bytes = picture_bytes(header.width, header.height, channels[std::min<std::uint32_t>(colour, 6)],
                                       depth > 8 ? 2 : 1);
  return header;
}

PictureHeader jpeg_header(std::string_view bytes) {
  const JpegHeader jpeg = read_jpeg_header(bytes);
  if (const std::uint64_t scans = count_jpeg_scans(bytes); scans > kMaxJpegScans)
    refuse("the JPEG picture holds " + std::to_string(scans) + " scans, more than " + std::to_string(kMaxJpegScans));
  PictureHeader header{PictureFormat::jpeg, jpeg.width, jpeg.height};
  header.picture_bytes = picture_bytes(jpeg.width, jpeg.height, static_cast<std::uint64_t>(jpeg.components), 1);
  header.working_bytes = jpeg.coefficient_bytes;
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
  header.picture_bytes = picture_bytes(header.width, header.height, bits == 32 ? 4 : 3, 1);
  return header;
}

// Writers make strips of a few kilobytes and tiles of 256 x 256 pixels or
// so, whatever the picture's size; the decoder reserves a whole strip or tile
// at once, four channels wide.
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
  enum { width, height, rows_per_strip, tile_width, tile_height, bits_per_sample, samples_per_pixel, kinds };
  constexpr std::array<std::uint32_t, kinds> tags = {256, 257, 278, 322, 323, 258, 277};
  std::array<std::optional<std::uint32_t>, kinds> fields;
  const std::uint32_t directory = b.u32(4);
  const std::uint32_t entries = b.u16(directory);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = static_cast<std::size_t>(directory) + 2 + 12 * i;
    const auto kind = std::find(tags.begin(), tags.end(), b.u16(entry)) - tags.begin();
    if (kind == kinds || fields[kind]) continue;
    const std::uint32_t type = b.u16(entry + 2);
    if (kind == bits_per_sample || kind == samples_per_pixel) {
      // Unread, they count as the deepest the decoder takes.
      fields[kind] = first_value(b, entry).value_or(kind == bits_per_sample ? 64 : 4);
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
  const std::uint64_t block = tiled ? side(tile_width, across) * side(tile_height, down)
                                    : across * (rows == UINT32_MAX ? down : rows);
  if (block > std::max(across * down, kStripSlack))
    refuse("the TIFF picture's strips or tiles are larger than the picture");
  PictureHeader header{PictureFormat::tiff, across, down};
  // The decoder takes at most four samples of at most 64 bits.
  const std::uint64_t samples = std::min<std::uint64_t>(fields[samples_per_pixel].value_or(1), 4);
  const std::uint64_t sample_bytes = std::clamp<std::uint64_t>((fields[bits_per_sample].value_or(1) + 7) / 8, 1, 8);
  header.picture_bytes = picture_bytes(across, down, samples, sample_bytes);
  // A strip or tile as the TIFF library decodes it and as the RGBA the
  // image library turns it into, both held at once.
  header.working_bytes = block * (samples * sample_bytes + 4);
  return header;
}

void refuse_costly(std::uint64_t bytes) {
  constexpr std::uint64_t megabyte = 1'000'000;
  if (bytes > kMaxDecoderBytes)
    refuse("the picture takes " + std::to_string((bytes + megabyte - 1) / megabyte) + " MB to decode, more than " +
           std::to_string(kMaxDecoderBytes / megabyte) + " MB");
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
  refuse_costly(header.picture_bytes + header.working_bytes);
  return header;
}

cv::Mat decode_picture(std::string_view bytes, int flags) {
  const PictureHeader header = read_picture_header(bytes);
  // Turning by the orientation tag makes a new picture beside the decoded
  // one, once the JPEG library has let go of its own buffers.
  if (header.format == PictureFormat::jpeg && (flags & cv::IMREAD_IGNORE_ORIENTATION) == 0)
    refuse_costly(2 * header.picture_bytes);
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
