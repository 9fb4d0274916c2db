#include "files/torn_file_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "core/errors.hpp"

namespace qv::files {
namespace {

constexpr off_t kLargest = std::numeric_limits<off_t>::max();

// Where the page that starts at `start` ends, the largest offset at most.
off_t page_end(off_t start) { return start > kLargest - kTracePage ? kLargest : start + kTracePage; }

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

// Whether a stopped rewrite leaves the file `length` bytes long. Cutting, it
// writes the new bytes over the old, then cuts: the old length or the new
// one. Growing, each write that a kill stops has written whole pages.
bool leaves_length(const BackupRecord& r, off_t length) {
  if (length == r.old_size) return true;
  if (!r.traced) return false;
  if (length == r.new_size) return true;
  return r.old_size < length && length < r.new_size && length % kTracePage == 0;
}

// The file's bytes, the old ones and the new content's digests over a
// stretch of pages, as a page's judgement needs them.
class Window {
 public:
  Window(int fd, int backup, const BackupRecord& r, off_t digests_at)
      : fd_(fd), backup_(backup), r_(r), digests_at_(digests_at) {}

  // Loads [at, at + length) from the page boundary `at`; false when the file
  // ends before. A backup shorter than its record is not one to trust.
  bool load(off_t at, off_t length) {
    at_ = at;
    first_ = at / kTracePage;
    mine_.resize(static_cast<std::size_t>(length));
    if (!read_exactly(fd_, mine_.data(), length, at)) return false;
    // Old bytes stop at the old length, digests at the new content's last
    // page: neither offset passes the backup's length, which the record's
    // parser checked against the largest offset.
    const off_t old_length = std::clamp<off_t>(r_.old_size - at, 0, length);
    old_.resize(static_cast<std::size_t>(old_length));
    const off_t pages = (length + kTracePage - 1) / kTracePage;
    const off_t digests = std::clamp<off_t>(digest_count(r_) - first_, 0, pages);
    digests_.resize(static_cast<std::size_t>(digests) * kDigestSize);
    if ((old_length > 0 && !read_exactly(backup_, old_.data(), old_length, r_.header + at)) ||
        (digests > 0 && !read_exactly(backup_, digests_.data(), static_cast<off_t>(digests_.size()),
                                      digests_at_ + first_ * static_cast<off_t>(kDigestSize))))
      throw core::SystemError(EIO, std::strerror(EIO));
    return true;
  }

  // Whether [start, end), within one loaded page, holds what a stopped
  // rewrite leaves there: the old bytes, or the new ones from the page's
  // start to the new content's end with the old ones after. `blank`: a
  // put-back that made the file long again may not have reached bytes past
  // the new content's end, which are zeros till then.
  bool holds(off_t start, off_t end, bool blank) const {
    const unsigned char* mine = mine_.data() + (start - at_);
    const auto old_or_blank = [&](off_t from, off_t to) {
      const unsigned char* m = mine + (from - start);
      const auto n = static_cast<std::size_t>(to - from);
      if (to <= r_.old_size && std::memcmp(m, old_.data() + (from - at_), n) == 0) return true;
      return blank && from >= r_.new_size && to <= r_.old_size && std::all_of(m, m + n, [](unsigned char c) {
               return c == 0;
             });
    };
    if (old_or_blank(start, end)) return true;
    if (!r_.traced || start >= r_.new_size) return false;
    const off_t new_end = std::min(page_end(start), r_.new_size);
    if (end < new_end) return false;
    const unsigned char* stored = digests_.data() + (start / kTracePage - first_) * static_cast<off_t>(kDigestSize);
    if (page_digest(mine, static_cast<std::size_t>(new_end - start)) != stored_digest(stored)) return false;
    return new_end == end || old_or_blank(new_end, end);
  }

 private:
  int fd_, backup_;
  const BackupRecord& r_;
  off_t digests_at_;
  off_t at_ = 0, first_ = 0;
  std::vector<unsigned char> mine_, old_, digests_;
};

// How many whole pages from the file's start hold what a stopped rewrite
// leaves, without zeros a put-back had not reached and with them.
struct Leading {
  off_t strict = 0;
  off_t blank = 0;
};

Leading leading_pages(Window& window, off_t size, bool blank_possible) {
  constexpr off_t kChunk = 256;
  Leading lead;
  bool strict = true, blank = blank_possible;
  const off_t whole = size / kTracePage;
  for (off_t first = 0; first < whole && (strict || blank); first += kChunk) {
    const off_t count = std::min(kChunk, whole - first);
    if (!window.load(first * kTracePage, count * kTracePage)) break;  // cut meanwhile
    for (off_t page = first; page < first + count && (strict || blank); ++page) {
      const off_t start = page * kTracePage;
      const bool held = (strict || blank) && window.holds(start, start + kTracePage, false);
      strict = strict && held;
      blank = blank && (held || window.holds(start, start + kTracePage, true));
      lead.strict += strict ? 1 : 0;
      lead.blank += blank ? 1 : 0;
    }
  }
  if (!blank_possible) lead.blank = lead.strict;
  return lead;
}

}  // namespace

SinceStop since_stop(int fd, int backup, const BackupRecord& record) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) throw core::SystemError(errno, std::strerror(errno));
  const off_t size = st.st_size;
  const auto digests_at = digests_offset(record);
  if (!digests_at || !backup_length(record)) return {};
  Window window(fd, backup, record, *digests_at);
  // Only a cut leaves the file shorter than the old content for a put-back
  // to make long again, and that put-back ends at the old length.
  const bool blank_possible = record.traced && record.old_size > record.new_size;
  const auto blank_at = [&](off_t length) { return blank_possible && length == record.old_size; };
  const Leading lead = leading_pages(window, size, blank_possible);
  // Whether the file's first `length` bytes hold what a rewrite leaves.
  const auto holds_to = [&](off_t length, bool blank) {
    if (length > size || (blank ? lead.blank : lead.strict) < length / kTracePage) return false;
    const off_t rest = length % kTracePage;
    const off_t start = length - rest;
    return rest == 0 || (window.load(start, rest) && window.holds(start, length, blank));
  };
  if (leaves_length(record, size) && holds_to(size, blank_at(size))) return {SinceStop::Kind::as_left, size};
  // Pages as a rewrite writes them, at a length no rewrite leaves: the file
  // was cut since, or what was added after it reads as a rewrite's bytes.
  if (holds_to(size, false)) return {};
  // The longest stopped rewrite that explains the file's start: bytes that
  // match what it was writing where it was writing them are its own.
  std::vector<off_t> lengths{record.old_size};
  if (record.traced) {
    lengths.push_back(record.new_size);
    if (record.old_size < record.new_size && size > 0) {
      const off_t last = std::min(record.new_size, size) - 1;
      lengths.push_back(std::min(last / kTracePage, lead.strict) * kTracePage);
    }
  }
  std::sort(lengths.begin(), lengths.end(), std::greater<>());
  for (const off_t length : lengths) {
    if (length >= size || !leaves_length(record, length) || !holds_to(length, blank_at(length))) continue;
    // Bytes after it that read as the rewrite's to the end of their page:
    // the file may as well never have had that length, and been changed
    // further on.
    if (holds_to(std::min(size, page_end(length - length % kTracePage)), false)) return {};
    return {SinceStop::Kind::added_to, length};
  }
  return {};
}

}  // namespace qv::files
