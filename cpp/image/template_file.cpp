#include "image/template_file.hpp"

#include <climits>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "files/file_contents.hpp"

namespace qv::image {

std::optional<Picture> load_template(const std::string& path, bool gray) {
  const std::string bytes = files::read_file(path);
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8UC1,
                    const_cast<char*>(bytes.data()));
  cv::Mat decoded;
  try {
    decoded = cv::imdecode(raw, cv::IMREAD_COLOR);
    // The gray form is made the way the matcher makes that of a capture: the
    // decoders' own gray modes round differently, and an exact copy of what
    // the screen shows would then score under 1.
    if (gray && !decoded.empty()) cv::cvtColor(decoded, decoded, cv::COLOR_BGR2GRAY);
  } catch (const cv::Exception&) {
    return std::nullopt;
  }
  if (decoded.empty()) return std::nullopt;
  Picture picture;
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
