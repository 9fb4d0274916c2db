#include "files/torn_file_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/errors.hpp"

namespace qv::files {
namespace {

// Reads `size` bytes at `at`; false when the file ends before them.
bool read_exactly(int fd, unsigned char* out, off_t size, off_t at) {
  off_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, static_cast<std::size_t>(size - done), at + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw core::SystemError(errno, std::strerror(errno));
    }
    if (n == 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

bool as_left_by_stopped_rewrite(int fd, int backup, const BackupRecord& record) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) throw core::SystemError(errno, std::strerror(errno));
  const off_t size = st.st_size, old_size = record.old_size, new_size = record.new_size;
  if (size < std::min(old_size, new_size) || size > std::max(old_size, new_size)) return false;
  const auto digests_at = digests_offset(record);
  if (!digests_at) return false;

  constexpr off_t kPages = 256;
  constexpr off_t kChunk = kPages * kTracePage;
  std::vector<unsigned char> mine(kChunk), old(kChunk), digests(kPages * kDigestSize);
  const off_t pages_new = page_count(new_size);
  for (off_t at = 0; at < size; at += kChunk) {
    const off_t length = std::min(kChunk, size - at);
    const off_t old_length = std::clamp<off_t>(old_size - at, 0, length);
    const off_t first = at / kTracePage;
    const off_t digest_count = std::clamp<off_t>(pages_new - first, 0, kPages);
    if (!read_exactly(fd, mine.data(), length, at) ||
        !read_exactly(backup, old.data(), old_length, record.header + at) ||
        !read_exactly(backup, digests.data(), digest_count * static_cast<off_t>(kDigestSize),
                      *digests_at + first * static_cast<off_t>(kDigestSize)))
      return false;
    for (off_t start = at; start < at + length; start += kTracePage) {
      const off_t end = std::min(start + kTracePage, size);
      const unsigned char* page = mine.data() + (start - at);
      const auto same_as_old = [&](off_t from, off_t to) {
        return to <= old_size && std::memcmp(mine.data() + (from - at), old.data() + (from - at),
                                             static_cast<std::size_t>(to - from)) == 0;
      };
      if (same_as_old(start, end)) continue;
      // New bytes from the page's start to the new content's end (within the
      // page), the old ones after it: a file shorter than that new page is
      // not one a rewrite leaves.
      const off_t new_end = std::min(start + kTracePage, new_size);
      if (start >= new_size || end < new_end) return false;
      const unsigned char* stored = digests.data() + (start / kTracePage - first) * kDigestSize;
      if (page_digest(page, static_cast<std::size_t>(new_end - start)) != stored_digest(stored)) return false;
      if (new_end < end && !same_as_old(new_end, end)) return false;
    }
  }
  return true;
}

}  // namespace qv::files
