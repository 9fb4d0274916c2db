// Template files: gray and colour decoding, pictures that are none, errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "image/template_file.hpp"
#include "temp_folder.hpp"

namespace qv::image {
namespace {

// PNG is lossless, so single bytes can be compared after the round trip through the file.
TEST(TemplateFile, DecodesInGrayOrColour) {
  qv::testing::TempFolder folder;
  // The matrix takes rows before columns, so this is 9 wide and 6 high. The colour channels all
  // differ, so a swapped channel order or swapped sides would fail the checks below.
  cv::Mat bgra(6, 9, CV_8UC4, cv::Scalar(10, 20, 30, 128));
  bgra.at<cv::Vec4b>(2, 3) = cv::Vec4b(200, 100, 50, 255);
  const std::string path = folder / "模板 一.png";
  ASSERT_TRUE(cv::imwrite(path, bgra));

  const auto colour = load_template(path, false);
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->width, 9);
  EXPECT_EQ(colour->height, 6);
  EXPECT_EQ(colour->channels, 3);  // alpha dropped
  // Pixels are packed row by row with no padding, three bytes each in blue, green, red order: row
  // 2, column 3 starts at (2 * 9 + 3) * 3 = 63.
  const std::size_t at = (2 * 9 + 3) * 3;
  EXPECT_EQ(colour->pixels[at], 200);
  EXPECT_EQ(colour->pixels[at + 1], 100);
  EXPECT_EQ(colour->pixels[at + 2], 50);
  EXPECT_EQ(colour->pixels[0], 10);

  const auto gray = load_template(path, true);
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->channels, 1);
  EXPECT_EQ(gray->pixels.size(), 54u);
  // The gray form is the matcher's own conversion of the colour pixels.
  cv::Mat bgr, expected;
  // Alpha is dropped before the gray conversion, so the half-transparent background must not be
  // blended or darkened.
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  cv::cvtColor(bgr, expected, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(gray->pixels[2 * 9 + 3], expected.at<std::uint8_t>(2, 3));
  EXPECT_EQ(gray->pixels[0], expected.at<std::uint8_t>(0, 0));
}

// Content that does not decode, even an empty file, gives an empty result and no exception, unlike
// the unreadable paths in the next test.
TEST(TemplateFile, FilesThatAreNoPictureGiveNone) {
  qv::testing::TempFolder folder;
  qv::testing::write_file(folder / "text.png", "not a picture");
  qv::testing::write_file(folder / "empty.png", "");
  EXPECT_FALSE(load_template(folder / "text.png", true));
  EXPECT_FALSE(load_template(folder / "empty.png", false));
}

TEST(TemplateFile, UnreadableFilesRaiseSystemErrors) {
  qv::testing::TempFolder folder;
  try {
    load_template(folder / "missing.png", true);
    // Reached only when nothing was thrown; it ends the test, so the folder case below is then not
    // tried.
    FAIL() << "no error";
  } catch (const core::SystemError& e) {
    EXPECT_EQ(e.code(), ENOENT);
  }
  // A folder exists but is not readable as a file; only the error type is checked here, not its
  // code.
  EXPECT_THROW(load_template(folder.path(), true), core::SystemError);
}

}  // namespace
}  // namespace qv::image
