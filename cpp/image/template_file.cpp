#include "image/template_file.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "core/picture_bytes.hpp"
#include "files/file_contents.hpp"

namespace qv::image {

std::optional<core::Picture> load_template(const std::string& path, bool gray) {
  const std::string bytes = files::read_file(path);
  cv::Mat decoded;
  try {
    decoded = core::decode_picture(bytes, cv::IMREAD_COLOR);
    // The gray form is made the way the matcher makes that of a capture: the
    // decoders' own gray modes round differently, and an exact copy of what
    // the screen shows would then score under 1.
    if (gray) cv::cvtColor(decoded, decoded, cv::COLOR_BGR2GRAY);
  } catch (const core::InvalidArgument&) {
    return std::nullopt;
  } catch (const cv::Exception&) {
    return std::nullopt;
  }
  core::Picture picture;
  picture.width = decoded.cols;
  picture.height = decoded.rows;
  picture.channels = decoded.channels();
  const std::size_t row = static_cast<std::size_t>(decoded.cols) * decoded.channels();
  picture.pixels.resize(row * decoded.rows);
  for (int r = 0; r < decoded.rows; ++r) {
    std::copy_n(decoded.ptr<std::uint8_t>(r), row, picture.pixels.data() + r * row);
  }
  return picture;
}

}  // namespace qv::image
