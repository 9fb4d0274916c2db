// save_image: encoded in memory, then put in the file's place as every
// writer of whole files does (files::replace_file).
#include "image/image_file.hpp"

#include <filesystem>

// OpenCV's headers combine enums in a way C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "files/file_contents.hpp"

namespace qv::image {

void save_image(const core::Picture& image, const std::string& path, const core::InterruptCheck& check) {
  const std::filesystem::path target(path);
  const std::string ext = core::ascii_lower(target.extension().string());
  if (ext.size() < 2 || !cv::haveImageWriter("image" + ext)) {
    throw core::InvalidArgument("unknown image file extension: " + path);
  }
  if (image.width <= 0 || image.height <= 0 || image.channels != 3 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    throw core::InvalidArgument("no image to save");
  }

  std::vector<uchar> encoded;
  try {
    const cv::Mat mat(image.height, image.width, CV_8UC3,
                      const_cast<uint8_t*>(image.pixels.data()));
    if (!cv::imencode(ext, mat, encoded)) throw core::Error("cannot encode the image as " + ext);
  } catch (const cv::Exception& e) {
    throw core::Error("cannot encode the image as " + ext + ": " + e.what());
  }

  files::replace_file(path, std::string(encoded.begin(), encoded.end()), check);
}

}  // namespace qv::image
