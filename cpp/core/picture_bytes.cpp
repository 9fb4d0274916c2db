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
#include "core/jpeg_size.hpp"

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

PictureHeader png_header(std::string_view bytes) {
  const Bytes b(bytes, false);
  // The first chunk is always the 13-byte IHDR.
  if (b.u32(8) != 13 || bytes.substr(12, 4) != "IHDR") refuse("the PNG picture has no header chunk first");
  return {PictureFormat::png, b.u32(16), b.u32(20)};
}

PictureHeader jpeg_header(std::string_view bytes) {
  const auto [width, height] = jpeg_size(bytes);
  return {PictureFormat::jpeg, width, height};
}

PictureHeader bmp_header(std::string_view bytes) {
  const Bytes b(bytes, true);
  // The decoder reads the old 12-byte header and those of 36 bytes or more.
  const std::uint32_t info = b.u32(14);
  if (info == 12) return {PictureFormat::bmp, b.u16(18), b.u16(20)};
  if (info < 36) refuse("the BMP picture has an unknown header size");
  const auto width = static_cast<std::int32_t>(b.u32(18));
  const auto height = static_cast<std::int32_t>(b.u32(22));
  // A negative height stores the rows top first.
  if (width <= 0 || height == INT32_MIN) refuse("the BMP picture declares no size");
  return {PictureFormat::bmp, static_cast<std::uint64_t>(width),
          static_cast<std::uint64_t>(std::llabs(static_cast<long long>(height)))};
}

// Writers make strips of a few kilobytes and tiles of 256 x 256 pixels or
// so, whatever the picture's size; the decoder reserves a whole strip or tile
// at once, four channels wide.
constexpr std::uint64_t kStripSlack = 1u << 20;

// The fields that size a TIFF picture and its strips or tiles, read from the
// first directory the way the TIFF library reads them: the first entry of a
// tag counts and later ones are ignored, and each is one SHORT or LONG.
PictureHeader tiff_header(std::string_view bytes) {
  const Bytes b(bytes, bytes[0] == 'I');
  enum { width, height, rows_per_strip, tile_width, tile_height, kinds };
  constexpr std::array<std::uint32_t, kinds> tags = {256, 257, 278, 322, 323};
  std::array<std::optional<std::uint32_t>, kinds> fields;
  const std::uint32_t directory = b.u32(4);
  const std::uint32_t entries = b.u16(directory);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = static_cast<std::size_t>(directory) + 2 + 12 * i;
    const auto kind = std::find(tags.begin(), tags.end(), b.u16(entry)) - tags.begin();
    if (kind == kinds || fields[kind]) continue;
    const std::uint32_t type = b.u16(entry + 2);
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
  return {PictureFormat::tiff, across, down};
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

cv::Mat decode_picture(std::string_view bytes, int flags) {
  read_picture_header(bytes);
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
