// Picture sizes as their headers declare them: nothing is decoded.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/picture_bytes.hpp"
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
  // As the picture is stored: no turning by its orientation tag.
  try {
    const core::PictureHeader header = core::read_picture_header(*data);
    return {static_cast<int>(header.width), static_cast<int>(header.height)};
  } catch (const core::InvalidArgument& e) {
    throw core::SystemError(EINVAL, "cannot identify image file '" + path + "': " + e.what());
  }
}

}  // namespace qv::files
