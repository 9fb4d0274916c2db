#include "core/picture_bytes.hpp"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/errors.hpp"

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
  const Bytes b(bytes, false);
  std::size_t at = 2;
  for (;;) {
    if (b.u8(at) != 0xFF) refuse("the JPEG picture is malformed before its frame header");
    while (b.u8(at) == 0xFF) ++at;  // fill bytes
    const std::uint32_t marker = b.u8(at++);
    // Markers that stand alone, without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) refuse("the JPEG picture has no frame header");
    const std::uint32_t length = b.u16(at);
    if (length < 2) refuse("the JPEG picture is malformed before its frame header");
    // Start of frame, any coding (C4 holds Huffman tables, C8 is reserved,
    // CC holds arithmetic-coding conditions).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return {PictureFormat::jpeg, b.u16(at + 5), b.u16(at + 3)};
    at += length;
  }
}

PictureHeader bmp_header(std::string_view bytes) {
  const Bytes b(bytes, true);
  const std::uint32_t info = b.u32(14);
  if (info == 12) return {PictureFormat::bmp, b.u16(18), b.u16(20)};
  if (info < 16) refuse("the BMP picture has an unknown header size");
  const auto width = static_cast<std::int32_t>(b.u32(18));
  const auto height = static_cast<std::int32_t>(b.u32(22));
  // A negative height stores the rows top first.
  if (width <= 0 || height == INT32_MIN) refuse("the BMP picture declares no size");
  return {PictureFormat::bmp, static_cast<std::uint64_t>(width),
          static_cast<std::uint64_t>(std::llabs(static_cast<long long>(height)))};
}

PictureHeader tiff_header(std::string_view bytes) {
  const Bytes b(bytes, bytes[0] == 'I');
  const std::uint32_t directory = b.u32(4);
  const std::uint32_t entries = b.u16(directory);
  std::optional<std::uint32_t> width, height;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = static_cast<std::size_t>(directory) + 2 + 12 * i;
    const std::uint32_t tag = b.u16(entry);
    if (tag != 256 && tag != 257) continue;
    const std::uint32_t type = b.u16(entry + 2);
    if (b.u32(entry + 4) != 1 || (type != 3 && type != 4)) refuse("the TIFF picture declares its size oddly");
    const std::uint32_t value = type == 3 ? b.u16(entry + 8) : b.u32(entry + 8);
    (tag == 256 ? width : height) = value;
  }
  if (!width || !height) refuse("the TIFF picture declares no size");
  return {PictureFormat::tiff, *width, *height};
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
