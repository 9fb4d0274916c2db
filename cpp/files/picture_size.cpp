// Picture sizes through the same image library as the screen captures.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/read_all.hpp"
#include "core/unique_fd.hpp"
#include "files/os_error.hpp"
#include "files/picture_size.hpp"

namespace qv::files {

std::pair<int, int> picture_size(const std::string& path) {
  require_no_nul(path);
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw os_error(errno, path);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) throw os_error(errno, path);
  if (S_ISDIR(st.st_mode)) throw os_error(EISDIR, path);
  const auto data = core::read_all(fd.get());
  if (!data) throw os_error(EIO, path);
  // The header alone would do, but the library has no call for it; as it is
  // as the picture is stored (no turning by its orientation tag).
  cv::Mat picture;
  try {
    const std::vector<uchar> bytes(data->begin(), data->end());
    picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    picture = cv::Mat();
  }
  if (picture.empty())
    throw core::SystemError(EINVAL, "cannot identify image file '" + path + "'");
  return {picture.cols, picture.rows};
}

}  // namespace qv::files
