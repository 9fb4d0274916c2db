/*
 * Checks that a page capture given as a base64 data URL is decoded, cropped if asked and written
 * to disk, and that bad input ends in InvalidArgument. The captures are made here: OpenCV draws
 * and encodes an image, and a local encoder turns it into text, so the decoder under test is not
 * measured against itself. Saved images are read back with OpenCV; where a save must fail, a text
 * file put there first shows that nothing was overwritten.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/errors.hpp"
#include "temp_folder.hpp"
#include "web/page_shot.hpp"

namespace {

using qv::testing::read_file;
using qv::testing::TempFolder;
using qv::testing::write_file;

// Three bytes become four characters of 6 bits each. A tail of one byte gives two characters and
// "==", a tail of two gives three and "=": the five bytes of "hello" are one full group and a tail
// of two, "aGVsbG8=".
std::string base64(const std::vector<uchar>& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Adding to i, not subtracting from the size, keeps the unsigned arithmetic from wrapping when
  // there are fewer than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], a[v & 63]};
  }
  if (bytes.size() - i == 1) {
    const unsigned v = bytes[i] << 16;
    out += {a[v >> 18], a[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8;
    out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], '='};
  }
  return out;
}

// A 40x30 capture with alpha: left half red, right half blue.
std::string capture_url() {
  // OpenCV orders the channels blue, green, red, alpha, so this scalar is opaque red.
  cv::Mat image(30, 40, CV_8UC4, cv::Scalar(0, 0, 255, 255));
  image(cv::Rect(20, 0, 20, 30)).setTo(cv::Scalar(255, 0, 0, 255));
  std::vector<uchar> png;
  cv::imencode(".png", image, png);
  return "data:image/png;base64," + base64(png);
}

TEST(PageShot, Base64DecodesAndRefusesBadInput) {
  EXPECT_EQ(qv::web::base64_decode("aGVsbG8="), "hello");
  EXPECT_EQ(qv::web::base64_decode(""), "");
  // In turn: padding left out, a character outside the alphabet, and padding before the last data
  // character.
  for (const char* bad : {"aGVsbG8", "a*==", "aG=s"}) EXPECT_THROW(qv::web::base64_decode(bad), qv::core::InvalidArgument) << bad;
}

TEST(PageShot, SavesWholeOrCroppedInTheNamedFormat) {
  TempFolder dir;
  // Neither level of "new/deeper" exists yet, so the save has to make both.
  qv::web::save_page_shot(capture_url(), dir / "new/deeper", "all.png", std::nullopt);
  const cv::Mat all = cv::imread(dir / "new/deeper/all.png");
  EXPECT_EQ(all.cols, 40);
  EXPECT_EQ(all.rows, 30);
  // JPEG cannot hold alpha: the capture is flattened, not refused.
  qv::web::save_page_shot(capture_url(), dir.path(), "part.JPG", qv::web::CropBox{20, 10, 10, 5});
  const cv::Mat part = cv::imread(dir / "part.JPG");
  // These stop the test on a wrong size, since at() below would otherwise read outside the image.
  ASSERT_EQ(part.cols, 10);
  ASSERT_EQ(part.rows, 5);
  // The crop starts at column 20, the first blue one, so all its pixels are blue. JPEG is lossy,
  // hence bounds and not exact values.
  EXPECT_GT(part.at<cv::Vec3b>(2, 5)[0], 200);  // blue
  EXPECT_LT(part.at<cv::Vec3b>(2, 5)[2], 60);
}

TEST(PageShot, AFailureLeavesAnEarlierFileAndMakesNoFolder) {
  TempFolder dir;
  write_file(dir / "shot.png", "earlier");
  // "AAAA" is valid base64 for three zero bytes, which are no image.
  EXPECT_THROW(qv::web::save_page_shot("data:image/png;base64,AAAA", dir.path(), "shot.png", std::nullopt),
               qv::core::InvalidArgument);
  EXPECT_THROW(qv::web::save_page_shot("no comma", dir.path(), "shot.png", std::nullopt), qv::core::InvalidArgument);
  // Bytes that the image library would take for a DICOM file never reach it.
  std::vector<uchar> dicom(128, 0);
  // The length is given because the literal holds zero bytes, where a plain C string would end.
  for (char c : std::string("DICM\x02\x00\x00\x00UL\x04\x00", 12)) dicom.push_back(static_cast<uchar>(c));
  EXPECT_THROW(qv::web::save_page_shot("data:image/png;base64," + base64(dicom), dir.path(), "shot.png", std::nullopt),
               qv::core::InvalidArgument);
  EXPECT_EQ(read_file(dir / "shot.png"), "earlier");
  // The capture is good but the name has no extension to pick a format by; that must be found out
  // before the folder is made.
  EXPECT_THROW(qv::web::save_page_shot(capture_url(), dir / "made", "shot", std::nullopt), qv::core::InvalidArgument);
  EXPECT_FALSE(std::filesystem::exists(dir / "made"));
}

}  // namespace
