// Bitmap files made from the clipboard's device-independent bitmaps: the
// pixel offset follows the header version, colour masks and colour table, and
// a real image reader agrees with the result.
#include "desktop/clipboard/bitmap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/errors.hpp"

namespace qv::desktop::clipboard {
namespace {

// Appends the low `bytes` bytes of v, lowest first, as bitmap headers store numbers: 2835 (0x0B13)
// in four bytes becomes 13 0B 00 00.
void put(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds a header whose first field is its own length. The fields up to the second last-line zero
// add up to 40 bytes; a negative height, which means rows from the top down, goes out in two's
// complement, so -1 becomes four FF bytes.
std::string info_header(std::uint32_t size, int width, int height, int bits, std::uint32_t compression = 0,
                        std::uint32_t colours = 0) {
  std::string h;
  put(h, size, 4);
  put(h, static_cast<std::uint32_t>(width), 4);
  put(h, static_cast<std::uint32_t>(height), 4);
  put(h, 1, 2);
  put(h, static_cast<std::uint32_t>(bits), 2);
  put(h, compression, 4);
  put(h, 0, 4);
  put(h, 2835, 4);
  put(h, 2835, 4);
  put(h, colours, 4);
  put(h, 0, 4);
  if (size > 40) {
    // The masks of the newer headers sit inside them: red, green, blue, alpha.
    put(h, 0xFF0000, 4);
    put(h, 0xFF00, 4);
    put(h, 0xFF, 4);
    put(h, 0, 4);
    // The four masks bring the header to 56 bytes, and zeros fill it up to the 108 or 124 that its
    // size field announces. A size between 40 and 56 would cut the masks.
    h.resize(size, '\0');
  }
  return h;
}

// Twelve bytes that follow a 40-byte header when its compression is 3; the larger headers carry
// their masks inside.
std::string masks() {
  std::string m;
  put(m, 0xFF0000, 4);
  put(m, 0xFF00, 4);
  put(m, 0xFF, 4);
  return m;
}

std::string red_table(int entries) {
  std::string t;
  for (int i = 0; i < entries; ++i) put(t, 0x00FF0000, 4);  // B G R 0: red
  return t;
}

// `offset` counts from the start of the finished file, so it includes the 14 bytes of the file
// header that `dib` lacks.
struct Case {
  const char* name;
  std::string dib;
  std::size_t offset;
};

std::vector<Case> red_bitmaps() {
  // Two red pixels take 6 bytes, and two zeros pad the row to a multiple of four. The explicit
  // lengths are needed because a plain literal would end at its first zero byte.
  const std::string bgr(std::string("\0\0\xFF", 3) + std::string("\0\0\xFF", 3) + std::string(2, '\0'));
  const std::string bgra = std::string("\0\0\xFF\0\0\0\xFF\0", 8);
  // The oldest header is 12 bytes long, with width and height in 16 bits, and its colour table has
  // three bytes per entry instead of four.
  std::string core_header;
  put(core_header, 12, 4);
  put(core_header, 2, 2);
  put(core_header, 1, 2);
  put(core_header, 1, 2);
  put(core_header, 8, 2);
  std::string core_table;
  for (int i = 0; i < 256; ++i) core_table += std::string("\0\0\xFF", 3);
  // The offsets are 14 plus the header plus masks or table: 14 + 40 = 54, with masks 54 + 12 = 66,
  // with two colours 54 + 2 * 4 = 62. A colour count of 0 at 8 bits means all 256 entries, so 1024
  // bytes. The oldest form gives 14 + 12 + 256 * 3.
  return {
      {"24-bit", info_header(40, 2, 1, 24) + bgr, 54},
      {"top-down rows", info_header(40, 2, -1, 24) + bgr, 54},
      {"masks after the header", info_header(40, 2, 1, 32, 3) + masks() + bgra, 66},
      {"colour table of two", info_header(40, 2, 1, 8, 0, 2) + red_table(2) + std::string(4, '\1'), 62},
      {"full colour table", info_header(40, 2, 1, 8) + red_table(256) + std::string(4, '\0'), 54 + 1024},
      {"version 4 header", info_header(108, 2, 1, 32, 3) + bgra, 122},
      {"version 5 header", info_header(124, 2, 1, 32, 3) + bgra, 138},
      {"oldest header", core_header + core_table + std::string(4, '\0'), 26 + 768},
  };
}

TEST(ClipboardBitmap, PixelOffsetFollowsTheLayoutAndReadersAgree) {
  for (const auto& c : red_bitmaps()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pixel_offset(c.dib), c.offset);
    const std::string file = bitmap_file(c.dib);
    ASSERT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(file.size(), 14 + c.dib.size());
    EXPECT_EQ(file.substr(14), c.dib);
    // dib_of takes the file header off a bitmap file and returns a bare bitmap unchanged.
    EXPECT_EQ(dib_of(file), c.dib);
    EXPECT_EQ(dib_of(c.dib), c.dib);
    // The matrix borrows the string's bytes without copying, so `file` must outlive it.
    const cv::Mat raw(1, static_cast<int>(file.size()), CV_8UC1, const_cast<char*>(file.data()));
    const cv::Mat image = cv::imdecode(raw, cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());
    // OpenCV orders channels blue, green, red, so this is pure red.
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(image.cols, 2);
  }
}

TEST(ClipboardBitmap, BrokenBitmapsAreRefused) {
  const std::string pixels(8, '\0');
  // Each entry breaks one thing. The size byte 0x20 announces a 32-byte header; two rows of 8
  // bytes need 16 where 8 are given; an 8-bit image without a colour count needs 256 table
  // entries, not 10.
  const std::vector<std::pair<const char*, std::string>> broken = {
      {"empty", ""},
      {"unknown header size", info_header(40, 2, 1, 24).replace(0, 1, "\x20") + pixels},
      {"no width", info_header(40, 0, 1, 24) + pixels},
      {"no height", info_header(40, 2, 0, 24) + pixels},
      {"odd depth", info_header(40, 2, 1, 7) + pixels},
      {"pixels cut short", info_header(40, 2, 2, 24) + pixels},
      {"colour table cut short", info_header(40, 2, 1, 8) + red_table(10)},
      {"masks missing", info_header(40, 2, 1, 32, 3)},
  };
  for (const auto& [name, dib] : broken) {
    SCOPED_TRACE(name);
    EXPECT_THROW(bitmap_file(dib), core::InvalidArgument);
  }
}

TEST(ClipboardBitmap, OtherPicturesBecomeBitmaps) {
  // Three rows of two pixels. PNG loses nothing, so the colour can be compared exactly at the end.
  cv::Mat green(3, 2, CV_8UC3, cv::Scalar(0, 200, 0));
  std::vector<uchar> png;
  ASSERT_TRUE(cv::imencode(".png", green, png));
  const std::string file = bitmap_file_of_picture(std::string(png.begin(), png.end()));
  // 54 is 14 + 40: a plain header with neither masks nor a colour table.
  EXPECT_EQ(pixel_offset(dib_of(file)), 54u);
  const cv::Mat raw(1, static_cast<int>(file.size()), CV_8UC1, const_cast<char*>(file.data()));
  const cv::Mat back = cv::imdecode(raw, cv::IMREAD_COLOR);
  ASSERT_EQ(back.size(), green.size());
  EXPECT_EQ(back.at<cv::Vec3b>(2, 1), cv::Vec3b(0, 200, 0));
  EXPECT_THROW(bitmap_file_of_picture("not a picture"), core::InvalidArgument);
}

}  // namespace
}  // namespace qv::desktop::clipboard
