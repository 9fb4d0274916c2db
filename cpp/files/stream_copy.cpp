#include "files/stream_copy.hpp"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

namespace qv::files {
namespace {

constexpr std::size_t kBuffer = 1 << 17;

// The next stretch of data at or after `pos`, as [start, end), cut at
// `limit`; start == end when only a hole, or nothing, is left. A file that
// cannot tell its holes (a pseudo-file whose length says nothing) is data
// up to `limit`, read until it ends.
void next_data(int fd, off_t pos, off_t limit, off_t& start, off_t& end) {
  start = ::lseek(fd, pos, SEEK_DATA);
  if (start < 0) {
    if (errno == ENXIO) {
      struct stat st{};
      start = end = std::clamp(::fstat(fd, &st) == 0 ? st.st_size : pos, pos, limit);
      return;
    }
    start = pos;
    end = limit;
    return;
  }
  end = ::lseek(fd, start, SEEK_HOLE);
  if (end < 0) end = limit;
  start = std::min(start, limit);
  end = std::min(end, limit);
}

class Copier {
 public:
  Copier(int from, int to) : from_(from), to_(to) {}

  // Copies [at, end) of the source to `out`; false with the errno in
  // `result` on a failure. A source that ends first sets ended().
  bool data(off_t at, off_t end, off_t out, CopyResult& result) {
    while (at < end) {
      const std::size_t want = static_cast<std::size_t>(std::min<off_t>(end - at, 1 << 30));
      ssize_t n = -1;
      if (kernel_) {
        off_t in = at, o = out;
        n = ::copy_file_range(from_, &in, to_, &o, want, 0);
        if (n < 0 && errno != EINTR) {
          if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != ESPIPE) {
            result.err = errno;
            result.reading = false;
            return false;
          }
          kernel_ = false;  // not between these two files: plain reads and writes
          continue;
        }
      } else {
        n = through_buffer(at, want, out, result);
        if (n < 0 && result.err) return false;
      }
      if (n < 0) continue;  // interrupted
      if (n == 0) {  // the source is shorter than it was
        ended_ = true;
        return true;
      }
      at += n;
      out += n;
      result.copied += n;
    }
    return true;
  }

  // Zeros over [out, out + size) of the target: a hole where the file
  // system makes one, else written zeros.
  bool zeros(off_t out, off_t size, CopyResult& result) {
    if (size <= 0) return true;
    if (::fallocate(to_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, out, size) == 0) return true;
    buffer();
    std::fill_n(buf_.get(), kBuffer, '\0');
    while (size > 0) {
      const ssize_t n = ::pwrite(to_, buf_.get(), static_cast<std::size_t>(std::min<off_t>(size, kBuffer)), out);
      if (n < 0) {
        if (errno == EINTR) continue;
        result.err = errno;
        result.reading = false;
        return false;
      }
      out += n;
      size -= n;
    }
    return true;
  }

  bool ended() const { return ended_; }

 private:
  void buffer() {
    if (!buf_) buf_.reset(new char[kBuffer]);
  }

  ssize_t through_buffer(off_t at, std::size_t want, off_t out, CopyResult& result) {
    buffer();
    ssize_t n = stream_ ? ::read(from_, buf_.get(), std::min(want, kBuffer))
                        : ::pread(from_, buf_.get(), std::min(want, kBuffer), at);
    if (n < 0 && errno == ESPIPE) {  // a pipe: read in order
      stream_ = true;
      n = ::read(from_, buf_.get(), std::min(want, kBuffer));
    }
    if (n < 0) {
      if (errno != EINTR) result = {result.copied, errno, true};
      return -1;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to_, buf_.get() + done, static_cast<std::size_t>(n - done), out + done);
      if (w < 0) {
        if (errno == EINTR) continue;
        result = {result.copied, errno, false};
        return -1;
      }
      done += w;
    }
    return n;
  }

  int from_, to_;
  bool kernel_ = true;
  bool stream_ = false;
  bool ended_ = false;
  std::unique_ptr<char[]> buf_;
};

}  // namespace

CopyResult copy_span(int from, off_t from_at, int to, off_t to_at, off_t length, bool to_blank) {
  CopyResult result;
  const off_t limit = length < 0 ? std::numeric_limits<off_t>::max() : from_at + length;
  Copier copier(from, to);
  off_t pos = from_at;
  while (pos < limit) {
    off_t start = 0, end = 0;
    next_data(from, pos, limit, start, end);
    if (!to_blank && !copier.zeros(to_at + (pos - from_at), start - pos, result)) return result;
    result.copied += start - pos;
    if (start == end) break;
    if (!copier.data(start, end, to_at + (start - from_at), result)) return result;
    if (copier.ended()) break;
    pos = end;
  }
  // A span that ends in a hole still ends where the source's does.
  struct stat out{};
  const off_t end = to_at + result.copied;
  if (::fstat(to, &out) != 0) return {result.copied, errno, false};
  if (out.st_size < end && ::ftruncate(to, end) != 0) return {result.copied, errno, false};
  return result;
}

}  // namespace qv::files
