// Picture bytes: the formats let through by signature, the sizes their
// headers declare, and the bytes refused before any decoder sees them.
#include "core/picture_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include "core/errors.hpp"
#include "jpeg_fixtures.hpp"

namespace qv::core {
namespace {

using qv::testing::big_endian;
using qv::testing::jpeg_of;
using qv::testing::with_empty_scans;
using qv::testing::with_hidden_scans;

std::string encoded(const char* ext, int width, int height) {
  std::vector<uchar> bytes;
  const cv::Mat picture(height, width, CV_8UC3, cv::Scalar(10, 20, 30));
  EXPECT_TRUE(cv::imencode(ext, picture, bytes)) << ext;
  return std::string(bytes.begin(), bytes.end());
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

// A little-endian TIFF of one directory, its entries (tag, type, value) in
// the order given, each of count 1; offsets point past the directory.
struct TiffEntry {
  std::uint16_t tag, type;
  std::uint32_t value;
};
std::string tiff_of(const std::vector<TiffEntry>& entries) {
  std::string out = std::string("II*\0", 4) + little_endian(8, 4) + little_endian(entries.size(), 2);
  for (const auto& e : entries)
    out += little_endian(e.tag, 2) + little_endian(e.type, 2) + little_endian(1, 4) +
           (e.type == 3 ? little_endian(e.value, 2) + little_endian(0, 2) : little_endian(e.value, 4));
  return out + little_endian(0, 4) + std::string(16, '\0');
}
constexpr std::uint16_t kShort = 3, kLong = 4;

// A grey picture in compressed strips.
std::vector<TiffEntry> grey_strips(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
  return {{256, kLong, width}, {257, kLong, height}, {258, kShort, 8},  {259, kShort, 32773},
          {262, kShort, 1},    {273, kLong, 200},    {277, kShort, 1}, {278, kLong, rows},
          {279, kLong, 16}};
}

// A JPEG of 32768 x 32768 with stuffed bytes ("FF 00") after its start,
// which the decoder skips as data; read as a marker with a length, they
// lead to a frame header of 1 x 1 hidden in a comment.
std::string jpeg_behind_stuffed_bytes() {
  std::string bytes = declaring(".jpg", 32768, 32768);
  const std::string hidden_frame("\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00", 13);
  const std::string comment = "\xFF\xFE" + big_endian(2 + hidden_frame.size(), 2) + hidden_frame;
  return bytes.insert(2, std::string("\xFF\x00", 2) + big_endian(6, 2) + comment);
}

// A PNG's header with another size, bit depth and colour type.
std::string png_declaring(std::uint32_t width, std::uint32_t height, int depth, int colour) {
  std::string bytes = declaring(".png", width, height);
  bytes[24] = static_cast<char>(depth);
  bytes[25] = static_cast<char>(colour);
  return bytes;
}

// A TIFF of RGBA in one strip, with the given bits per sample.
std::string rgba_tiff(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  return tiff_of({{256, kLong, width}, {257, kLong, height}, {258, kShort, bits}, {259, kShort, 8},
                  {262, kShort, 2}, {273, kLong, 200}, {277, kShort, 4}, {278, kLong, height}, {279, kLong, 16},
                  {338, kShort, 2}});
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

TEST(PictureBytes, TiffStripsAndTilesMayRoundThePictureUp) {
  const struct {
    const char* name;
    std::vector<TiffEntry> entries;
  } cases[] = {
      // Strips of a fixed number of bytes, as writers make by default.
      {"strips of 391 rows", grey_strips(7, 5, 391)},
      {"one strip of 2^32-1 rows", grey_strips(7, 5, 0xFFFFFFFF)},
      {"tiles of 256 x 256", {{256, kLong, 7}, {257, kLong, 5}, {322, kShort, 256}, {323, kShort, 256}}},
      {"strips as high as a large picture", grey_strips(20000, 1000, 1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureHeader header = read_picture_header(tiff_of(c.entries));
    EXPECT_EQ(header.width, c.entries[0].value);
    EXPECT_EQ(header.height, c.entries[1].value);
  }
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
      {"JPEG without a frame", std::string("\xFF\xD8\xFF\xD9", 4),
       "the JPEG picture's header cannot be read: JPEG datastream contains no image"},
      {"JPEG cut short", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10),
       "the JPEG picture's header cannot be read: JPEG datastream contains no image"},
      {"TIFF without a size", std::string("II*\0\x08\0\0\0\0\0", 10), "the TIFF picture declares no size"},
      {"PNG of no width", declaring(".png", 0, 2), "the picture declares no size"},
      {"PNG of 20000 x 20000", declaring(".png", 20000, 20000),
       "the picture declares 20000 x 20000 pixels, more than 120000000"},
      {"PNG of 4294967295 x 4294967295", declaring(".png", 0xFFFFFFFF, 0xFFFFFFFF),
       "the picture declares 4294967295 x 4294967295 pixels, more than 120000000"},
      {"BMP of 65535 x 65535", declaring(".bmp", 65535, 65535),
       "the picture declares 65535 x 65535 pixels, more than 120000000"},
      {"JPEG of 20000 x 20000", declaring(".jpg", 20000, 20000),
       "the picture declares 20000 x 20000 pixels, more than 120000000"},
      {"JPEG of 65535 x 65535", declaring(".jpg", 65535, 65535),
       "the JPEG picture's header cannot be read: Maximum supported image dimension is 65500 pixels"},
      // The sizes the decoder reads, however the bytes might be read otherwise.
      {"JPEG behind stuffed bytes", jpeg_behind_stuffed_bytes(),
       "the picture declares 32768 x 32768 pixels, more than 120000000"},
      {"TIFF that names its width twice",
       [] {
         auto entries = grey_strips(32768, 32768, 64);
         entries.insert(entries.begin() + 1, {256, kShort, 1});
         return tiff_of(entries);
       }(),
       "the picture declares 32768 x 32768 pixels, more than 120000000"},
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

// The frame's first component sampled as the others: 4:4:4.
std::string unsubsampled(std::string bytes) {
  const auto frame = bytes.find("\xFF\xC2");
  bytes[frame + 11] = 0x11;
  return bytes;
}

TEST(PictureBytes, WhatCostsFarMoreToDecodeThanItsPixelsIsRefused) {
  const struct {
    const char* name;
    std::string bytes;
    int flags;
    const char* refusal;  // nullptr: let through
  } cases[] = {
      {"progressive JPEG of 10000 x 10000, 10000 empty scans",
       with_empty_scans(jpeg_of(16, 16, true, 10000, 10000), 10000), cv::IMREAD_COLOR,
       "the JPEG picture's scans go over it more than 16 times"},
      {"small progressive JPEG of 100 empty scans", with_empty_scans(jpeg_of(16, 16, true), 100), cv::IMREAD_COLOR,
       "the JPEG picture's scans go over it more than 16 times"},
      {"JPEG of 8000 x 8000 with 2200 scans hidden behind a marker",
       with_hidden_scans(jpeg_of(16, 16, true, 8000, 8000), 2200), cv::IMREAD_COLOR,
       "the JPEG picture's scans go over it more than 16 times"},
      // One scan is all the decoder reads of a picture whose first scan holds
      // every component: a second one ends the decoding.
      {"baseline JPEG of 600 empty scans", with_empty_scans(jpeg_of(16, 16, false), 600), cv::IMREAD_COLOR, nullptr},
      {"progressive JPEG of 10 empty scans", with_empty_scans(jpeg_of(16, 16, true), 10), cv::IMREAD_COLOR, nullptr},
      {"TIFF strips far beyond the picture", tiff_of(grey_strips(62979, 4, 12000)), cv::IMREAD_COLOR,
       "the TIFF picture's strips or tiles are larger than the picture"},
      {"TIFF tiles far beyond the picture",
       tiff_of({{256, kLong, 10}, {257, kLong, 10}, {322, kLong, 16384}, {323, kLong, 16384}}), cv::IMREAD_COLOR,
       "the TIFF picture's strips or tiles are larger than the picture"},
      // 64-bit samples: the picture (3.2 GB) and its strip as stored.
      {"64-bit RGBA TIFF of 10000 x 10000 in one strip, unchanged", rgba_tiff(10000, 10000, 64),
       cv::IMREAD_UNCHANGED, "the picture takes 6400 MB to decode, more than 1920 MB"},
      // Today's cameras: 100 megapixels, progressive, colour not subsampled,
      // 16-bit samples in one strip.
      {"progressive JPEG of 12000 x 8000", jpeg_of(16, 16, true, 12000, 8000), cv::IMREAD_COLOR, nullptr},
      {"progressive 4:4:4 JPEG of 11648 x 8736", unsubsampled(jpeg_of(16, 16, true, 11648, 8736)), cv::IMREAD_COLOR,
       nullptr},
      {"progressive 4:4:4 JPEG of 9504 x 6336", unsubsampled(jpeg_of(16, 16, true, 9504, 6336)), cv::IMREAD_COLOR,
       nullptr},
      {"progressive 4:4:4 JPEG of 12000 x 8000, unchanged", unsubsampled(jpeg_of(16, 16, true, 12000, 8000)),
       cv::IMREAD_UNCHANGED, nullptr},
      {"16-bit RGBA TIFF of 10000 x 10000 in one strip, unchanged", rgba_tiff(10000, 10000, 16),
       cv::IMREAD_UNCHANGED, nullptr},
      {"16-bit RGBA PNG of 10000 x 10000, unchanged", png_declaring(10000, 10000, 16, 6), cv::IMREAD_UNCHANGED,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A command that wants the size alone always gets it.
    const PictureHeader header = read_picture_header(c.bytes);
    if (c.refusal == nullptr) {
      EXPECT_NO_THROW(check_decoding_cost(c.bytes, header, c.flags));
      continue;
    }
    try {
      check_decoding_cost(c.bytes, header, c.flags);
      ADD_FAILURE() << "let through";
    } catch (const InvalidArgument& e) {
      EXPECT_STREQ(e.what(), c.refusal);
    }
    EXPECT_THROW(decode_picture(c.bytes, c.flags), InvalidArgument);
  }
}

std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// An orientation tag of 6 (turned a quarter), as an Exif block holds it.
const std::string kTurnedExif("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);

// A PNG of 6 x 4 pixels of this colour type and depth (its rows stored
// uncompressed), with a transparency chunk or an orientation tag.
std::string png_of(int colour, int depth, bool transparency = false, bool turned = false) {
  constexpr int kWidth = 6, kHeight = 4;
  const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  std::string rows;
  for (int row = 0; row < kHeight; ++row) rows += '\0' + std::string(kWidth * channels * depth / 8, '\x40');
  std::uint32_t a = 1, b = 0;
  for (const unsigned char byte : rows) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const auto size = static_cast<std::uint32_t>(rows.size());
  const std::string zlib = std::string("\x78\x01\x01", 3) + little_endian(size, 2) + little_endian(~size & 0xFFFF, 2) +
                           rows + big_endian(b << 16 | a, 4);
  const auto chunk = [](const std::string& kind, const std::string& data) {
    return big_endian(static_cast<std::uint32_t>(data.size()), 4) + kind + data + big_endian(crc32_of(kind + data), 4);
  };
  std::string out = "\x89PNG\r\n\x1a\n" + chunk("IHDR", big_endian(kWidth, 4) + big_endian(kHeight, 4) +
                                                             static_cast<char>(depth) + static_cast<char>(colour) +
                                                             std::string(3, '\0'));
  if (colour == 3) out += chunk("PLTE", std::string(6, '\x80'));
  if (transparency) out += chunk("tRNS", std::string(colour == 3 ? 1 : colour == 0 ? 2 : 6, '\0'));
  if (turned) out += chunk("eXIf", kTurnedExif);
  return out + chunk("IDAT", zlib) + chunk("IEND", "");
}

// A JPEG of 6 x 4 pixels, turned by its orientation tag where asked.
std::string jpeg_6x4(bool grey, bool turned) {
  std::vector<uchar> out;
  EXPECT_TRUE(cv::imencode(".jpg", cv::Mat(4, 6, grey ? CV_8UC1 : CV_8UC3, cv::Scalar::all(90)), out));
  std::string bytes(out.begin(), out.end());
  if (turned) {
    const std::string exif = "Exif" + std::string(2, '\0') + kTurnedExif;
    bytes.insert(2, "\xFF\xE1" + big_endian(static_cast<std::uint32_t>(2 + exif.size()), 2) + exif);
  }
  return bytes;
}

TEST(PictureBytes, TheCountHoldsWhatTheDecoderMakes) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"grey PNG", png_of(0, 8)},
      {"grey PNG with a transparent grey", png_of(0, 8, true)},
      {"grey and alpha PNG", png_of(4, 8)},
      {"16-bit grey and alpha PNG", png_of(4, 16)},
      {"RGB PNG with a transparent colour", png_of(2, 8, true)},
      {"palette PNG with transparency", png_of(3, 8, true)},
      {"16-bit RGBA PNG", png_of(6, 16)},
      {"turned RGB PNG", png_of(2, 8, false, true)},
      {"turned JPEG", jpeg_6x4(false, true)},
      {"grey JPEG", jpeg_6x4(true, false)},
      {"BMP", encoded(".bmp", 6, 4)},
      {"TIFF", encoded(".tiff", 6, 4)},
  };
  for (const auto& c : cases) {
    for (const int flags : {int{cv::IMREAD_COLOR}, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION,
                            int{cv::IMREAD_UNCHANGED}}) {
      SCOPED_TRACE(std::string(c.name) + ", flags " + std::to_string(flags));
      const PictureHeader header = read_picture_header(c.bytes);
      const cv::Mat made = cv::imdecode(cv::Mat(1, static_cast<int>(c.bytes.size()), CV_8UC1,
                                                const_cast<char*>(c.bytes.data())),
                                        flags);
      ASSERT_FALSE(made.empty());
      // A turned picture is made anew beside the decoded one.
      const bool turned = static_cast<std::uint64_t>(made.rows) != header.height;
      EXPECT_GE(decoding_bytes(header, flags), made.total() * made.elemSize() * (turned ? 2 : 1));
    }
  }
}

TEST(PictureBytes, AnOrdinaryLargePhotoDecodes) {
  // Smooth as a photo is, so that it encodes quickly.
  cv::Mat noise(60, 80, CV_8UC3), photo;
  cv::randu(noise, 0, 255);
  cv::resize(noise, photo, {8000, 6000}, 0, 0, cv::INTER_LINEAR);
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "one scan");
    std::vector<uchar> bytes;
    ASSERT_TRUE(cv::imencode(".jpg", photo, bytes, {cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0}));
    const cv::Mat decoded =
        decode_picture(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), cv::IMREAD_COLOR);
    EXPECT_EQ(decoded.cols, 8000);
    EXPECT_EQ(decoded.rows, 6000);
  }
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
