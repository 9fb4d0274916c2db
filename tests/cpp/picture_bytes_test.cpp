// Picture bytes: the formats let through by signature, the sizes their
// headers declare, and the bytes refused before any decoder sees them.
#include "core/picture_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/errors.hpp"

namespace qv::core {
namespace {

std::string encoded(const char* ext, int width, int height) {
  std::vector<uchar> bytes;
  const cv::Mat picture(height, width, CV_8UC3, cv::Scalar(10, 20, 30));
  EXPECT_TRUE(cv::imencode(ext, picture, bytes)) << ext;
  return std::string(bytes.begin(), bytes.end());
}

std::string big_endian(std::uint32_t value, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string little_endian(std::uint32_t value, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The picture's own bytes with the declared width and height replaced.
std::string declaring(const char* ext, std::uint32_t width, std::uint32_t height) {
  std::string bytes = encoded(ext, 3, 2);
  const std::string kind = ext;
  if (kind == ".png") {
    bytes.replace(16, 8, big_endian(width, 4) + big_endian(height, 4));
  } else if (kind == ".bmp") {
    bytes.replace(18, 8, little_endian(width, 4) + little_endian(height, 4));
  } else if (kind == ".jpg") {
    const auto frame = bytes.find("\xFF\xC0");
    bytes.replace(frame + 5, 4, big_endian(height, 2) + big_endian(width, 2));
  }
  return bytes;
}

// A DICOM preamble: 128 bytes, the magic, then a few bytes of a data set.
std::string dicom_preamble() { return std::string(128, '\0') + "DICM" + std::string("\x02\x00\x00\x00", 4); }

TEST(PictureBytes, TheCommandsFormatsDecodeWithTheirDeclaredSize) {
  const struct {
    const char* ext;
    PictureFormat format;
  } cases[] = {{".png", PictureFormat::png},
               {".jpg", PictureFormat::jpeg},
               {".bmp", PictureFormat::bmp},
               {".tiff", PictureFormat::tiff}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::string bytes = encoded(c.ext, 7, 5);
    const PictureHeader header = read_picture_header(bytes);
    EXPECT_EQ(header.format, c.format);
    EXPECT_EQ(header.width, 7u);
    EXPECT_EQ(header.height, 5u);
    const cv::Mat picture = decode_picture(bytes, cv::IMREAD_COLOR);
    EXPECT_EQ(picture.cols, 7);
    EXPECT_EQ(picture.rows, 5);
  }
  // A bitmap stored top row first declares a negative height.
  EXPECT_EQ(read_picture_header(declaring(".bmp", 3, static_cast<std::uint32_t>(-2))).height, 2u);
}

TEST(PictureBytes, OtherBytesAreRefusedBeforeDecoding) {
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"DICOM preamble", dicom_preamble(), "not a PNG, JPEG, BMP or TIFF picture"},
      {"DICOM preamble after a signature", "BM" + dicom_preamble(), "the BMP picture has an unknown header size"},
      {"nothing", "", "not a PNG, JPEG, BMP or TIFF picture"},
      {"text", "not a picture", "not a PNG, JPEG, BMP or TIFF picture"},
      {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", "not a PNG, JPEG, BMP or TIFF picture"},
      {"WebP", encoded(".webp", 3, 2), "not a PNG, JPEG, BMP or TIFF picture"},
      {"PNG signature alone", "\x89PNG\r\n\x1a\n", "the picture's header is cut short"},
      {"JPEG without a frame", std::string("\xFF\xD8\xFF\xD9", 4), "the JPEG picture has no frame header"},
      {"JPEG cut short", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "the picture's header is cut short"},
      {"TIFF without a size", std::string("II*\0\x08\0\0\0\0\0", 10), "the TIFF picture declares no size"},
      {"PNG of no width", declaring(".png", 0, 2), "the picture declares no size"},
      {"PNG of 20000 x 20000", declaring(".png", 20000, 20000),
       "the picture declares 20000 x 20000 pixels, more than 100000000"},
      {"PNG of 4294967295 x 4294967295", declaring(".png", 0xFFFFFFFF, 0xFFFFFFFF),
       "the picture declares 4294967295 x 4294967295 pixels, more than 100000000"},
      {"BMP of 65535 x 65535", declaring(".bmp", 65535, 65535),
       "the picture declares 65535 x 65535 pixels, more than 100000000"},
      {"JPEG of 65535 x 65535", declaring(".jpg", 65535, 65535),
       "the picture declares 65535 x 65535 pixels, more than 100000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      read_picture_header(c.bytes);
      ADD_FAILURE() << "let through";
    } catch (const InvalidArgument& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
    EXPECT_THROW(decode_picture(c.bytes, cv::IMREAD_UNCHANGED), InvalidArgument);
  }
  // The bound itself is let through.
  EXPECT_EQ(read_picture_header(declaring(".png", 10000, 10000)).width, 10000u);
}

TEST(PictureBytes, AGoodHeaderOverBadPixelsFailsAsUndecodable) {
  std::string bytes = encoded(".png", 40, 30);
  bytes.resize(bytes.size() - 20);
  bytes.insert(60, "garbage");
  try {
    decode_picture(bytes, cv::IMREAD_COLOR);
    ADD_FAILURE() << "decoded";
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(std::string(e.what()).rfind("the picture cannot be decoded", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace qv::core
