// save_image: encoded in memory, then written beside the target and renamed
// over it, so that a failed write never leaves a broken or missing file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

// OpenCV's headers combine enums in a way C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

#include "core/errors.hpp"
#include "core/unique_fd.hpp"
#include "desktop/screen_capture.hpp"

namespace qv::desktop {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

[[noreturn]] void fail(int err, const std::string& what, const std::string& path) {
  throw core::SystemError(err, what + " " + path + ": " + std::strerror(err));
}

// A name nobody else will pick: the process, a counter and some randomness,
// with the target's extension kept for anyone who looks at it meanwhile.
std::string temporary_name(const std::filesystem::path& target, const std::string& ext) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  const std::string name = "." + target.stem().string() + ".tmp" + std::to_string(::getpid()) +
                           "-" + std::to_string(counter.fetch_add(1)) + "-" +
                           std::to_string(rng() % 100000) + ext;
  return (target.parent_path() / name).string();
}

void write_all(int fd, const std::vector<uchar>& data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot write", path);
    }
    done += static_cast<std::size_t>(n);
  }
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!committed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void commit() { committed_ = true; }

 private:
  std::string path_;
  bool committed_ = false;
};

}  // namespace

void save_image(const Image& image, const std::string& path) {
  const std::filesystem::path target(path);
  const std::string ext = lower(target.extension().string());
  if (ext.size() < 2 || !cv::haveImageWriter("image" + ext)) {
    throw core::InvalidArgument("unknown image file extension: " + path);
  }
  if (image.width <= 0 || image.height <= 0 ||
      image.bgr.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    throw core::InvalidArgument("no image to save");
  }

  std::vector<uchar> encoded;
  try {
    const cv::Mat mat(image.height, image.width, CV_8UC3, const_cast<uint8_t*>(image.bgr.data()));
    if (!cv::imencode(ext, mat, encoded)) throw core::Error("cannot encode the image as " + ext);
  } catch (const cv::Exception& e) {
    throw core::Error("cannot encode the image as " + ext + ": " + e.what());
  }

  // Created with the usual 0666 less the umask; a file being replaced keeps
  // its own mode.
  core::UniqueFd fd;
  std::string tmp_path;
  for (int attempt = 0; !fd; ++attempt) {
    tmp_path = temporary_name(target, ext);
    fd.reset(::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd && (errno != EEXIST || attempt > 100)) fail(errno, "cannot write", path);
  }
  TemporaryFile tmp(tmp_path);
  struct stat existing{};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) fail(errno, "cannot write", path);
  }
  write_all(fd.get(), encoded, path);
  if (::fsync(fd.get()) != 0) fail(errno, "cannot write", path);
  if (fd.close() != 0) fail(errno, "cannot write", path);
  if (::rename(tmp.path().c_str(), path.c_str()) != 0) fail(errno, "cannot write", path);
  tmp.commit();
}

}  // namespace qv::desktop
