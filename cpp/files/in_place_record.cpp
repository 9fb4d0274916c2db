/*
 * Turns a backup's facts into its text record and back, and computes the page digests stored after
 * the old bytes. record_text and parse_record must agree byte for byte on the line order. The
 * parser accepts a record only if backup_length can be computed from its numbers. page_digests and
 * page_digests_of_file share page_digest and the same page cuts, so digests taken from memory and
 * from a file compare equal. No state is kept between calls; what the functions share is the
 * on-disk format.
 */
#include "files/in_place_record.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/errors.hpp"

namespace qv::files {
namespace {

// The earlier layout's first line is the magic alone; this one's adds its
// number.
constexpr std::string_view kMagicStem = "qvrpa in-place backup";
constexpr std::string_view kLayout = " 2";

// The path as the record holds it: escaped, and, past a bound that keeps the
// whole record within what a reader takes, its last part only (the name
// tells a reader most; the record's identity is what a writer goes by).
std::string escaped(const std::string& path) {
  // 8192 bytes, plus "..." and the few short lines before the path, stay well under the 16384 that
  // parse_record searches.
  constexpr std::size_t kPathCap = kRecordCap / 2;
  std::string out;
  // Walks from the end so that the cap drops the front of the path. Pieces go in reversed, hence
  // "n\\" for a newline, and the final reversal sets them right. With newlines escaped, a path
  // can't contain the empty line that ends the record.
  for (auto c = path.rbegin(); c != path.rend(); ++c) {
    const std::string_view one = *c == '\\' ? "\\\\" : *c == '\n' ? "n\\" : std::string_view(&*c, 1);
    if (out.size() + one.size() > kPathCap) {
      out += "...";
      break;
    }
    out += one;
  }
  return {out.rbegin(), out.rend()};
}

// Reads the record's lines in order; each step takes what it expects at the
// start of the rest or fails, and numbers that do not fit their type fail.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // On a mismatch nothing is consumed, which lets parse_record probe for an optional word and
  // carry on.
  bool word(std::string_view w) {
    if (!rest_.starts_with(w)) return false;
    rest_.remove_prefix(w.size());
    return true;
  }

  template <typename T>
  bool number(T& out) {
    // from_chars takes leading zeros, so the padded sizes read back as plain numbers. It also
    // takes a minus sign for signed types, so negative sizes must be refused later.
    const auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), out);
    if (ec != std::errc{}) return false;
    rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
    return true;
  }

  // Skips a line of free text (the path), ending in a line end.
  bool text_line() {
    const auto end = rest_.find('\n');
    if (end == std::string_view::npos) return false;
    rest_.remove_prefix(end + 1);
    return true;
  }

  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// Builds the value from the highest byte down, so the result doesn't depend on the machine's byte
// order: 01 02 followed by six zeros gives 0x0201.
std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// `r` must be 1 to 63, since a shift by 64 is undefined.
std::uint64_t rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

std::uint64_t round(std::uint64_t acc, std::uint64_t word) { return rotl(acc + word * kPrime2, 31) * kPrime1; }

}  // namespace

FileIdentity identity_of(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) throw core::SystemError(errno, std::strerror(errno));
  FileIdentity id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0, 0};
  struct statx sx{};
  // The mask is tested too, because statx can succeed without supplying a birth time; the zeros
  // set above then stay.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    id.born_sec = sx.stx_btime.tv_sec;
    id.born_nsec = sx.stx_btime.tv_nsec;
  }
  return id;
}

std::string birth_text(const FileIdentity& id) {
  char born[40];
  std::snprintf(born, sizeof born, "%" PRId64 ".%09" PRIu32, id.born_sec, id.born_nsec);
  return born;
}

std::string record_text(const FileIdentity& id, off_t old_size, off_t new_size, const std::string& path) {
  char lines[320];
  std::snprintf(lines, sizeof lines, "%s\nfile %" PRIu64 " %" PRIu64 "\nborn %s\nsize %020" PRId64 "\nnew %020" PRId64 "\n",
                (std::string(kMagicStem) + std::string(kLayout)).c_str(), id.dev, id.ino, birth_text(id).c_str(),
                static_cast<std::int64_t>(old_size), static_cast<std::int64_t>(new_size));
  return std::string(lines) + "path " + escaped(path) + "\n\n";
}

std::optional<BackupRecord> parse_record(std::string_view bytes) {
  // The search stops at the cap, so a long file without an empty line is refused cheaply.
  const auto end = bytes.substr(0, kRecordCap).find("\n\n");
  if (end == std::string_view::npos) return std::nullopt;
  BackupRecord rec;
  std::int64_t old_size = 0, new_size = 0;
  // Keeps the first of the two line ends, which text_line needs to finish the path; done() then
  // proves nothing is left over.
  Lines lines(bytes.substr(0, end + 1));
  if (!lines.word(kMagicStem)) return std::nullopt;
  // Without the layout number the text must go straight on to "\nfile ", so any other number fails
  // there.
  rec.traced = lines.word(kLayout);
  if (!(lines.word("\nfile ") && lines.number(rec.id.dev) && lines.word(" ") && lines.number(rec.id.ino) &&
        lines.word("\nborn ") && lines.number(rec.id.born_sec) && lines.word(".") &&
        lines.number(rec.id.born_nsec) && lines.word("\nsize ") && lines.number(old_size) &&
        (!rec.traced || (lines.word("\nnew ") && lines.number(new_size))) && lines.word("\npath ") &&
        lines.text_line() && lines.done()))
    return std::nullopt;
  if (rec.id.born_nsec >= 1000000000u) return std::nullopt;
  rec.old_size = static_cast<off_t>(old_size);
  rec.new_size = static_cast<off_t>(new_size);
  rec.header = static_cast<off_t>(end + 2);
  // Refuses negative sizes and sums that overflow, so callers can use the offsets of a parsed
  // record.
  if (!backup_length(rec)) return std::nullopt;
  return rec;
}

// Rounds up without adding to `new_size` first, which could overflow: 0 gives 0 pages, 4096 gives
// 1, 4097 gives 2.
off_t page_count(off_t new_size) { return new_size / kTracePage + (new_size % kTracePage != 0 ? 1 : 0); }

off_t digest_count(const BackupRecord& record) { return record.traced ? page_count(record.new_size) : 0; }

std::optional<off_t> digests_offset(const BackupRecord& record) {
  off_t at = 0;
  if (record.header < 0 || record.old_size < 0 || __builtin_add_overflow(record.header, record.old_size, &at))
    return std::nullopt;
  return at;
}

// With a header of 200, 5000 old bytes and 4097 new ones, the digests start at 5200 and two of
// them end the backup at 5216.
std::optional<off_t> backup_length(const BackupRecord& record) {
  const auto at = digests_offset(record);
  if (!at || record.new_size < 0) return std::nullopt;
  // At most 2^51 pages of 8 bytes: the product fits.
  const off_t digests = digest_count(record) * static_cast<off_t>(kDigestSize);
  off_t length = 0;
  if (__builtin_add_overflow(*at, digests, &length)) return std::nullopt;
  return length;
}

// The results are stored in backups, so a change to the constants, the rotations or the order of
// steps would make existing backups' digests stop matching.
std::uint64_t page_digest(const unsigned char* data, std::size_t size) {
  // Four lanes over 32-byte stripes, so that the multiplications overlap.
  std::uint64_t lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32)
    for (int k = 0; k < 4; ++k) lane[k] = round(lane[k], load64(data + i + 8 * k));
  std::uint64_t h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
  // The rest after the stripes goes in by words, then by bytes: 45 bytes make one stripe, one word
  // and five single bytes. A full page has no rest.
  for (; i + 8 <= size; i += 8) h = rotl(h ^ round(0, load64(data + i)), 27) * kPrime1 + kPrime3;
  for (; i < size; ++i) h = rotl(h ^ (data[i] * kPrime3), 11) * kPrime1;
  h ^= static_cast<std::uint64_t>(size);
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

// The last page may be short and is digested at its real length, without padding. Empty data gives
// an empty string.
std::string page_digests(std::string_view data) {
  std::string out;
  out.reserve(static_cast<std::size_t>(page_count(static_cast<off_t>(data.size()))) * kDigestSize);
  for (std::size_t at = 0; at < data.size(); at += kTracePage) {
    const std::size_t n = std::min<std::size_t>(kTracePage, data.size() - at);
    std::uint64_t d = page_digest(reinterpret_cast<const unsigned char*>(data.data() + at), n);
    for (std::size_t k = 0; k < kDigestSize; ++k, d >>= 8) out += static_cast<char>(d & 0xff);
  }
  return out;
}

std::string page_digests_of_file(int fd, off_t size) {
  constexpr std::size_t kChunk = 256 * kTracePage;
  std::vector<char> chunk(kChunk);
  std::string out;
  out.reserve(static_cast<std::size_t>(page_count(size)) * kDigestSize);
  for (off_t at = 0; at < size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(kChunk, size - at));
    std::size_t got = 0;
    while (got < want) {
      // pread leaves the descriptor's own offset alone. It may return less than asked, so the loop
      // fills the chunk before any page is digested.
      const ssize_t n = ::pread(fd, chunk.data() + got, want - got, at + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw core::SystemError(errno, std::strerror(errno));
      if (n == 0) throw core::SystemError(EIO, std::strerror(EIO));
      got += static_cast<std::size_t>(n);
    }
    // Chunks are whole pages: their digests are those of the whole content's.
    out += page_digests(std::string_view(chunk.data(), want));
    at += static_cast<off_t>(want);
  }
  return out;
}

std::uint64_t stored_digest(const unsigned char* bytes) { return load64(bytes); }

}  // namespace qv::files
