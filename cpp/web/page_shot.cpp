/*
 * Turns a data URL from a page capture into a picture file. The text after the first comma is
 * decoded from Base64, read as an image, cropped if asked, brought to three 8-bit channels and
 * packed into a core::Picture for saving. Bad input throws before any folder is made, so a refused
 * capture leaves nothing on disk.
 */
#include "web/page_shot.hpp"

#include <cstring>
#include <filesystem>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "core/picture_bytes.hpp"
#include "image/image_file.hpp"

namespace qv::web {

// Collects 6 bits for each character and emits a byte whenever 8 are there. "TQ==" gives 19 and
// 16, so the buffer holds 1232 in 12 bits; shifted right by 4 that is 77, "M", and the last 4 bits
// are dropped.
std::string base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  size_t pad = 0, count = 0;
  for (char c : text) {
    if (c == '=') {
      ++pad;
      ++count;
      continue;
    }
    const auto pos = alphabet.find(c);
    // Once a "=" was seen, only more of them may follow. Line breaks and blanks are refused too.
    if (pos == std::string::npos || pad) throw core::InvalidArgument("Incorrect padding or character in Base64 data");
    // Old bits run off the top of the unsigned buffer harmlessly, as only the lowest ones are
    // still to be used.
    buffer = (buffer << 6) | static_cast<unsigned>(pos);
    bits += 6;
    ++count;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  // The count includes the padding. The second test catches "====", whose length alone would pass.
  if (count % 4 != 0 || pad > 2) throw core::InvalidArgument("Incorrect padding in Base64 data");
  return out;
}

void save_page_shot(const std::string& data_url, const std::string& folder, const std::string& name,
                    const std::optional<CropBox>& crop, const core::InterruptCheck& check) {
  const auto first = data_url.find(',');
  if (first == std::string::npos) throw core::InvalidArgument("the capture is not a data URL");
  const auto second = data_url.find(',', first + 1);
  // The data ends at a second comma, if there is one.
  const std::string bytes = base64_decode(data_url.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
  cv::Mat image;
  try {
    image = core::decode_picture(bytes, cv::IMREAD_UNCHANGED);
  } catch (const core::InvalidArgument& e) {
    throw core::InvalidArgument(std::string("cannot identify the captured image: ") + e.what());
  }
  if (crop) {
    // Fractions are cut off, then the box is clipped to the image: x 90 and width 40 on an image
    // 100 wide leave a width of 10.
    const cv::Rect box = cv::Rect(static_cast<int>(crop->x), static_cast<int>(crop->y),
                                  static_cast<int>(crop->width), static_cast<int>(crop->height)) &
                         cv::Rect(0, 0, image.cols, image.rows);
    if (box.area() <= 0) throw core::InvalidArgument("the rectangle lies outside the captured page");
    // The clone gives the crop its own memory instead of a view into the full capture.
    image = image(box).clone();
  }
  cv::Mat bgr;
  if (image.channels() == 4) cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
  else if (image.channels() == 1) cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
  else bgr = image;
  if (bgr.depth() != CV_8U) bgr.convertTo(bgr, CV_8U);
  core::Picture out;
  out.width = bgr.cols;
  out.height = bgr.rows;
  out.pixels.resize(static_cast<size_t>(bgr.cols) * bgr.rows * 3);
  // Copied row by row because the rows of a cv::Mat may have gaps between them, while the
  // picture's pixels are packed.
  for (int r = 0; r < bgr.rows; ++r)
    std::memcpy(out.pixels.data() + static_cast<size_t>(r) * bgr.cols * 3, bgr.ptr(r),
                static_cast<size_t>(bgr.cols) * 3);
  const std::filesystem::path target = std::filesystem::path(folder) / name;
  // The format is checked before any folder is made.
  const std::string ext = core::ascii_lower(target.extension().string());
  // The extension includes its dot, so a size below 2 means none or a lone dot. It was lowered
  // first, so "A.PNG" is judged like "a.png".
  if (ext.size() < 2 || !cv::haveImageWriter("image" + ext))
    throw core::InvalidArgument("unknown file extension: " + name);
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) throw core::SystemError(ec.value(), "cannot create " + folder + ": " + ec.message());
  }
  image::save_image(out, target.string(), check);
}

}  // namespace qv::web
