#pragma once
// The layout of an in-place backup: a short text record (which file it was
// made of, the old content's length, the length of the content the rewrite
// was writing, and the file's path for a reader), an empty line, the old
// bytes unchanged, then one digest per page of the new content. The digests
// tell a file that a stopped rewrite left torn from one changed since.
// Backups of the earlier layout (no new length, no digests) are read too:
// a writer killed before an update left them, and they hold the only copy
// of a file's old content.
//
// A backup is a file on the disk: reading its record trusts nothing, every
// number is bounded and every sum checked.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::files {

// What tells one file from every other: its device and inode, and its birth
// time, which a new file that gets a freed inode number does not share (0
// where the file system keeps none).
struct FileIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::int64_t born_sec = 0;
  std::uint32_t born_nsec = 0;
};

// The identity of the file open as `fd`; core::SystemError when fstat fails.
FileIdentity identity_of(int fd);

// The birth time as "SECONDS.NANOSECONDS", as backup names carry it.
std::string birth_text(const FileIdentity& id);

struct BackupRecord {
  FileIdentity id;
  off_t old_size = 0;  // the old bytes, which follow the record
  off_t new_size = 0;  // the content the rewrite was writing
  off_t header = 0;    // where the old bytes start
  // Whether the new content's length and page digests are known: a backup
  // of the earlier layout tells neither (its new_size is 0).
  bool traced = true;
};

// A record is a few lines and one path; anything longer is not one.
constexpr std::size_t kRecordCap = 16384;

// The record's text. Its numbers have fixed widths, so that its length is
// known before the copy has told how many old bytes there are.
std::string record_text(const FileIdentity& id, off_t old_size, off_t new_size, const std::string& path);

// The record at the start of `bytes` (a backup's first kRecordCap bytes, or
// fewer), or none when they hold no whole, sound one.
std::optional<BackupRecord> parse_record(std::string_view bytes);

// The new content is traced in pages of this size: a write that a kill stops
// has changed whole pages of the file.
constexpr off_t kTracePage = 4096;
constexpr std::size_t kDigestSize = 8;

// How many page digests the new content of `new_size` bytes has.
off_t page_count(off_t new_size);

// How many page digests follow the old bytes of `record`'s backup.
off_t digest_count(const BackupRecord& record);

// Where the page digests start, and how long the whole backup is; none when
// the record's numbers overflow.
std::optional<off_t> digests_offset(const BackupRecord& record);
std::optional<off_t> backup_length(const BackupRecord& record);

// The digest of one page of content (`size` bytes, at most kTracePage).
std::uint64_t page_digest(const unsigned char* data, std::size_t size);

// The digests of `data`'s pages, as they are stored: kDigestSize bytes each,
// least significant first.
std::string page_digests(std::string_view data);

// The digests of the first `size` bytes of the file open as `fd`, read with
// bounded memory. core::SystemError when the file cannot be read, EIO when
// it is shorter.
std::string page_digests_of_file(int fd, off_t size);

// One stored digest from its kDigestSize bytes.
std::uint64_t stored_digest(const unsigned char* bytes);

}  // namespace qv::files
