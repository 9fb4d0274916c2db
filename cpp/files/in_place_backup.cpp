#include "files/in_place_backup.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "core/errors.hpp"
#include "core/private_folder.hpp"
#include "files/in_place_record.hpp"
#include "files/path_rules.hpp"
#include "files/rename_no_replace.hpp"
#include "files/stream_copy.hpp"
#include "files/torn_file_check.hpp"

namespace qv::files {
namespace {

constexpr const char* kSuffix = ".qvbak";
// The private folder's pointer to a backup beside the file: a symbolic link
// named after the file's identity, found whatever name the file has now.
constexpr const char* kPointerSuffix = ".qvbak-beside";

// Device and inode numbers mean something on one machine only: a private
// folder in a home shared between machines holds each machine's backups
// under its own names.
const std::string& machine_name() {
  static const std::string name = [] {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::FILE* f = std::fopen(file, "re");
      if (!f) continue;
      char buf[64] = {};
      const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
      std::fclose(f);
      std::string id;
      for (std::size_t i = 0; i < n; ++i)
        if (std::isxdigit(static_cast<unsigned char>(buf[i]))) id += buf[i];
      if (!id.empty()) return id;
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) {
      std::string id;
      for (const char* c = host; *c; ++c) id += (*c == '/' ? '_' : *c);
      return id;
    }
    return std::string("unknown");
  }();
  return name;
}

std::string private_folder(bool create) {
  const std::string folder = core::state_home("in-place backups") + "/qvrpa/in-place-backups";
  if (create) core::make_private_folders(folder);
  core::require_private_folder(folder);
  return folder;
}

struct Place {
  core::UniqueFd dir;
  std::string folder;
  std::string name;
  bool beside = false;

  std::string path() const { return join(folder, name); }
};

// A backup beside the file is named after its inode and birth time, not its
// name: found through any of its names, and after a rename. The device
// number stays out, as another machine that sees the folder numbers its
// file system otherwise.
std::string beside_name(const FileIdentity& id) {
  return ".qvrpa-" + std::to_string(id.ino) + "-" + birth_text(id) + kSuffix;
}

// In the private folder, the machine and the device too. The birth time
// keeps a backup left of an earlier file whose inode a new file got (editors
// save by renaming a new file over the old) to itself, where it would stand
// in the way of this file's.
std::string private_stem(const FileIdentity& id) {
  return machine_name() + "-" + std::to_string(id.dev) + "-" + std::to_string(id.ino) + "-" + birth_text(id);
}

// Beside the file in `folder`: the same file system, and found from any
// machine that sees the folder. None when the folder cannot be opened.
std::optional<Place> folder_place(const std::string& folder, const FileIdentity& id) {
  Place place;
  place.folder = folder;
  place.name = beside_name(id);
  place.beside = true;
  place.dir.reset(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!place.dir) return std::nullopt;
  return place;
}

std::optional<Place> beside_place(const std::string& target, const FileIdentity& id) {
  const std::string head = split(target).first;
  return folder_place(head.empty() ? "." : head, id);
}

// In the user's private folder (made when `create`). None without a home, or
// where the folder is missing or not private.
std::optional<Place> private_place(const FileIdentity& id, bool create) {
  Place place;
  try {
    place.folder = private_folder(create);
  } catch (const core::SystemError&) {
    return std::nullopt;
  }
  place.name = private_stem(id) + kSuffix;
  place.dir.reset(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st{};
  if (!place.dir || ::fstat(place.dir.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::nullopt;
  return place;
}

std::optional<Place> place_of(bool beside, const std::string& target, const FileIdentity& id, bool create) {
  return beside ? beside_place(target, id) : private_place(id, create);
}

// The folder beside another name of the file where the private folder's
// pointer says a backup was made. None without a pointer, or where it names
// anything but this file's backup name.
std::optional<Place> pointed_place(const Place& private_dir, const FileIdentity& id) {
  char target[4096];
  const ssize_t n = ::readlinkat(private_dir.dir.get(), (private_stem(id) + kPointerSuffix).c_str(), target,
                                 sizeof target);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
  const auto [folder, leaf] = split(std::string(target, static_cast<std::size_t>(n)));
  if (leaf != beside_name(id) || folder.empty() || folder.front() != '/') return std::nullopt;
  return folder_place(folder, id);
}

// Another name in the folder of `place`; none when its descriptor cannot be
// shared.
std::optional<Place> in_same_folder(const Place& place, std::string name) {
  Place other{core::UniqueFd(::fcntl(place.dir.get(), F_DUPFD_CLOEXEC, 0)), place.folder, std::move(name),
              place.beside};
  if (!other.dir) return std::nullopt;
  return other;
}

// Every place a backup of the file may lie: beside this name of it, in the
// private folder, and beside the name the private folder points at. Writers
// of the earlier layout named a backup beside the file after its name, and
// at first one in the private folder without the birth time: a backup they
// left holds the only copy of the old content and is looked for there too.
std::vector<Place> places_of(const std::string& target, const FileIdentity& id) {
  std::optional<Place> beside = beside_place(target, id), own = private_place(id, false);
  std::optional<Place> pointed, earlier_beside, earlier_own;
  if (beside) earlier_beside = in_same_folder(*beside, "." + split(target).second.substr(0, 200) + kSuffix);
  if (own) {
    pointed = pointed_place(*own, id);
    earlier_own = in_same_folder(*own, machine_name() + "-" + std::to_string(id.dev) + "-" +
                                           std::to_string(id.ino) + kSuffix);
  }
  // The newest first: a later backup was made of what an earlier one's
  // stopped writer left.
  std::vector<Place> places;
  for (std::optional<Place>* place : {&beside, &own, &pointed, &earlier_beside, &earlier_own})
    if (*place) places.push_back(std::move(**place));
  return places;
}

off_t free_bytes(int dir) {
  struct statvfs vfs{};
  if (::fstatvfs(dir, &vfs) != 0) return std::numeric_limits<off_t>::max();
  const auto bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  return bytes > static_cast<unsigned long long>(std::numeric_limits<off_t>::max())
             ? std::numeric_limits<off_t>::max()
             : static_cast<off_t>(bytes);
}

std::optional<BackupRecord> read_record(int fd) {
  std::string text(kRecordCap, '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  if (n <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  return parse_record(text);
}

enum class Seen { none, foreign, ours };

struct Look {
  Seen seen = Seen::none;
  core::UniqueFd fd;
  BackupRecord record;
};

// What stands at a place's name: nothing, something this writer must not
// trust or that belongs to another file, or a backup of this very file.
Look look_at(const Place& place, const FileIdentity& id) {
  Look look;
  // O_NONBLOCK: a FIFO planted under the name must not hang the writer.
  look.fd.reset(::openat(place.dir.get(), place.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!look.fd) {
    struct stat st{};
    if (::fstatat(place.dir.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      look.seen = Seen::foreign;
    return look;
  }
  look.seen = Seen::foreign;
  struct stat st{};
  if (::fstat(look.fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 07777) != 0600 || st.st_nlink != 1)
    return look;
  const auto record = read_record(look.fd.get());
  if (!record || backup_length(*record) != st.st_size) return look;
  const FileIdentity& r = record->id;
  // Beside the file, the device number is the one this machine gives the
  // folder's file system; another machine sharing the folder gives another.
  if (r.ino != id.ino || r.born_sec != id.born_sec || r.born_nsec != id.born_nsec ||
      (!place.beside && r.dev != id.dev))
    return look;
  look.seen = Seen::ours;
  look.record = *record;
  return look;
}

// Removes the name if it still names the file open as `fd`, and flushes the
// folder so that the removal outlives a crash.
void drop(int dir, const std::string& name, int fd) {
  struct stat named{}, open{};
  if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
      named.st_dev == open.st_dev && named.st_ino == open.st_ino && ::unlinkat(dir, name.c_str(), 0) == 0)
    ::fsync(dir);
}

// Removes a pointer of the private folder: its backup is gone or was never
// made. A pointer that a kill leaves behind leads nowhere and goes by the
// next rewrite of the file.
void drop_pointer(int dir, const std::string& name) {
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    ::unlinkat(dir, name.c_str(), 0);
}

// The old content from a backup back into `fd`: `changed` bytes, then, with
// `cut`, the old length, flushed. A file cut shorter is made long first, in
// one step: a put-back stopped midway leaves the old length, zeros where it
// had not copied yet, which torn_file_check tells from a change. Without
// `cut` the file is already as long as the old content, and keeps whatever
// lies past it. The errno of the first failed step, else 0.
int put_back(int backup, const BackupRecord& record, int fd, off_t changed, bool cut = true) {
  if (cut) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return errno;
    if (st.st_size < record.old_size && ::ftruncate(fd, record.old_size) != 0) return errno;
  }
  const CopyResult r =
      copy_span(backup, record.header, fd, 0, std::min(changed, record.old_size), false);
  if (r.err) return r.err;
  if (cut && ::ftruncate(fd, record.old_size) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

bool worth_reporting(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EIO;
}

[[noreturn]] void kept_torn(int err, const std::string& path, const std::string& kept) {
  throw core::SystemError(err, std::string(std::strerror(err)) + ": '" + path +
                                   "' (left incomplete by a writer that was stopped; its old "
                                   "content is kept in '" + kept + "')");
}

// Part of a backup's content: `length` bytes of `fd` from `at`, or all of
// them to its end where `length` is negative.
struct Span {
  int fd;
  off_t at;
  off_t length;
};

// Makes the backup at `place`: unnamed until it is whole and on the disk, so
// that a writer killed while copying leaves nothing (a named temporary where
// the file system has no unnamed files). The old bytes (`content`) follow
// the record, the new content's page digests follow them. With `replace`,
// the backup takes the place of the one at the name in one rename. The errno
// of the step that failed, else 0 with `out` open on the backup and `size`
// its old length.
int make_at(const Place& place, const std::vector<Span>& content, const std::string& digests,
            const FileIdentity& id, off_t new_size, const std::string& where, bool replace,
            core::UniqueFd& out, off_t& size) {
  // The record's numbers have fixed widths: its length is known before the
  // copy tells the old length.
  const off_t header = static_cast<off_t>(record_text(id, 0, new_size, where).size());
  bool named = false;
  std::string temp;
  const auto temp_name = [&] {
    thread_local std::mt19937 rng{std::random_device{}()};
    return place.name + "." + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000) + ".tmp";
  };
  out.reset(::openat(place.dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!out && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  for (;;) {
    if (!out) {
      named = true;
      temp = temp_name();
      out.reset(::openat(place.dir.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!out) return errno;
    }
    int err = 0;
    if (::fchmod(out.get(), 0600) != 0) err = errno;  // whatever the umask
    size = 0;
    for (const Span& span : content) {
      if (err) break;
      const CopyResult r = copy_span(span.fd, span.at, out.get(), header + size, span.length, true);
      err = r.err;
      size += r.copied;
      // A source shorter than it was when judged is not what was meant.
      if (!err && span.length >= 0 && r.copied != span.length) err = EIO;
    }
    const auto write_at = [&](const std::string& bytes, off_t at) {
      const ssize_t n = ::pwrite(out.get(), bytes.data(), bytes.size(), at);
      if (n != static_cast<ssize_t>(bytes.size())) err = n < 0 ? errno : EIO;
    };
    if (!err && !digests.empty()) write_at(digests, header + size);
    if (!err) write_at(record_text(id, size, new_size, where), 0);
    if (!err && ::fsync(out.get()) != 0) err = errno;
    if (!err && !named) {
      // A backup that takes another's place is linked under a name of its
      // own first, then renamed over it.
      const std::string at_name = replace ? temp_name() : place.name;
      const std::string self = "/proc/self/fd/" + std::to_string(out.get());
      if (::linkat(AT_FDCWD, self.c_str(), place.dir.get(), at_name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        err = errno;
        if (err == ENOENT) {  // no /proc to name it through
          out.reset();
          continue;
        }
      } else if (replace) {
        named = true;
        temp = at_name;
      }
    }
    if (!err && named) {
      if (replace) {
        if (::renameat(place.dir.get(), temp.c_str(), place.dir.get(), place.name.c_str()) != 0) err = errno;
      } else {
        try {
          rename_no_replace(join(place.folder, temp), place.path());
        } catch (const core::SystemError& e) {
          err = e.code();
        }
      }
    }
    if (err && named) ::unlinkat(place.dir.get(), temp.c_str(), 0);
    if (!err && ::fsync(place.dir.get()) != 0) err = errno;
    return err;
  }
}

// Gives a backup that does not go back a name that says so and that no
// writer looks for, beside its own name: the next change of the file does
// not meet it again, and its owner finds the old content there. Where it
// cannot be renamed it stays where it is. Its path now.
std::string set_aside(const Place& place) {
  const std::string_view suffix = kSuffix;
  std::string stem = place.name;
  if (stem.ends_with(suffix)) stem.resize(stem.size() - suffix.size());
  for (int n = 1; n <= 100; ++n) {
    const std::string name = stem + ".not-put-back" + (n > 1 ? "-" + std::to_string(n) : "") + kSuffix;
    try {
      rename_no_replace(place.path(), join(place.folder, name));
      ::fsync(place.dir.get());
      return join(place.folder, name);
    } catch (const core::SystemError& e) {
      if (e.code() != EEXIST) break;
    }
  }
  return place.path();
}

[[noreturn]] void kept_aside(const std::string& path, const std::string& kept) {
  throw core::SystemError(EIO, std::string(std::strerror(EIO)) + ": '" + path +
                                   "' (changed since a rewrite in place of it was stopped, so that its old "
                                   "content cannot be put back; that content is kept in '" + kept +
                                   "' and the file was left as it is)");
}

// Points the private folder at the backup `name` in `folder` beside the
// file, so that the file's other names find it too: the pointer's place, or
// none without a private folder (the backup is then found beside this name
// of the file only).
std::optional<Place> point_at(const FileIdentity& id, const std::string& folder, const std::string& name) {
  std::optional<Place> own = private_place(id, true);
  if (!own) return std::nullopt;
  own->name = private_stem(id) + kPointerSuffix;
  const std::string to = join(absolute(folder), name);
  if (::symlinkat(to.c_str(), own->dir.get(), own->name.c_str()) != 0) {
    if (errno != EEXIST) return std::nullopt;
    drop_pointer(own->dir.get(), own->name);  // one whose backup went with a killed writer
    if (::symlinkat(to.c_str(), own->dir.get(), own->name.c_str()) != 0) return std::nullopt;
  }
  ::fsync(own->dir.get());
  return own;
}

// Folds the bytes of the file open as `fd` from `length` to `size` (bytes
// added after what a stopped rewrite left) into the backup `look` found at
// `place`: a new backup there, in one rename, holds the old content with
// those bytes after it, and traces the file's first `size` bytes as the
// content its rewrite was writing. The file is then as a rewrite left it
// that wrote all its bytes, and the new backup puts back the old content
// with the added bytes after it; a put-back stopped midway is found again as
// a stopped rewrite. core::SystemError when the new backup cannot be made:
// the file and the old one stay.
void fold_added(const Place& place, Look& look, int fd, off_t length, off_t size, const FileIdentity& id,
                const std::string& where) {
  off_t folded = 0;
  if (size < length || __builtin_add_overflow(look.record.old_size, size - length, &folded))
    throw core::SystemError(EFBIG, std::strerror(EFBIG));
  const std::string digests = page_digests_of_file(fd, size);
  core::UniqueFd out;
  off_t copied = 0;
  const int err = make_at(place, {{look.fd.get(), look.record.header, look.record.old_size}, {fd, length, size - length}},
                          digests, id, size, where, true, out, copied);
  if (err) throw core::SystemError(err, std::strerror(err));
  const auto record = read_record(out.get());
  if (!record || record->old_size != folded) throw core::SystemError(EIO, std::strerror(EIO));
  look.fd = std::move(out);
  look.record = *record;
}

off_t file_size(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) throw core::SystemError(errno, std::strerror(errno));
  return st.st_size;
}

// Zero bytes to write from, mapped but never touched: the kernel lends them
// its zero page, so a blank of any length costs no memory.
class Blank {
 public:
  explicit Blank(std::size_t size) : size_(size) {
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) throw core::SystemError(errno, std::strerror(errno));
    at_ = at;
  }
  Blank(const Blank&) = delete;
  Blank& operator=(const Blank&) = delete;
  ~Blank() { ::munmap(at_, size_); }
  const void* data() const { return at_; }

 private:
  std::size_t size_;
  void* at_ = nullptr;
};

// Adds `count` zero bytes at the end of the file open as `fd` in one
// appending write, as programs that append to a file do: bytes another
// program appends at the same moment land wholly before or after them,
// never under them. Where the blank starts.
off_t append_blank(int fd, off_t count) {
  // Linux writes at most this much in one call.
  constexpr off_t kMostInOneWrite = 0x7ffff000;
  if (count <= 0 || count > kMostInOneWrite) throw core::SystemError(EFBIG, std::strerror(EFBIG));
  const Blank blank(static_cast<std::size_t>(count));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_APPEND) != 0) throw core::SystemError(errno, std::strerror(errno));
  ssize_t n;
  do n = ::write(fd, blank.data(), static_cast<std::size_t>(count));
  while (n < 0 && errno == EINTR);
  const int err = n < 0 ? errno : n != count ? ENOSPC : 0;
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  ::fcntl(fd, F_SETFL, flags);
  if (err) throw core::SystemError(err, std::strerror(err));
  if (end < count) throw core::SystemError(EIO, std::strerror(EIO));
  return end - count;
}

// Moves the bytes of the file open as `fd` from `from` up to `end` down to
// `to`, below `from`, in order: each slice is read before a later one is
// written over it.
void move_down(int fd, off_t from, off_t end, off_t to) {
  constexpr off_t kSlice = 1 << 20;
  std::vector<char> slice(static_cast<std::size_t>(std::min(kSlice, end - from)));
  for (off_t at = from; at < end;) {
    const auto want = static_cast<std::size_t>(std::min(kSlice, end - at));
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = ::pread(fd, slice.data() + got, want - got, at + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw core::SystemError(n < 0 ? errno : EIO, std::strerror(n < 0 ? errno : EIO));
      got += static_cast<std::size_t>(n);
    }
    for (std::size_t put = 0; put < want;) {
      const ssize_t n = ::pwrite(fd, slice.data() + put, want - put, to + (at - from) + static_cast<off_t>(put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw core::SystemError(n < 0 ? errno : EIO, std::strerror(n < 0 ? errno : EIO));
      put += static_cast<std::size_t>(n);
    }
    at += static_cast<off_t>(want);
  }
}

// Puts the backup `look` (at `place`) back into the file open as `fd`, which
// a stopped rewrite left torn up to `torn` bytes. Whatever lies past that
// length was added since (a shell's ">>" or a log writer takes no lock, and
// may go on adding while this runs) and ends up right after the old
// content. Where the old content is as long as the torn part or longer, no
// byte of the file is cut: the room it grows by is appended as a program
// appends, and the old bytes go over the torn part and that room. Only where
// the stopped rewrite had made the file longer than its old content must the
// file be cut: what was added while the old content went back is moved down
// after it until the file's length holds still, a few lines at a time, and
// the cut follows the last look at the length at once. core::SystemError
// with the errno of the step that failed; until the first such move the file
// is still one that a later rewrite puts back (a kill amid the moves leaves
// one that it keeps aside, as changed since).
void put_back_torn(const Place& place, Look& look, int fd, off_t torn, const FileIdentity& id,
                   const std::string& where) {
  const auto fold_past_torn = [&](off_t size) {
    fold_added(place, look, fd, torn, size, id, where);
    torn = size;
  };
  if (const off_t size = file_size(fd); size > torn) fold_past_torn(size);
  if (look.record.old_size > torn) {
    const off_t landed = append_blank(fd, look.record.old_size - torn);
    // Bytes appended in the moment before the blank went before it: they
    // are added bytes too, and the blank after them is the room.
    if (landed > torn) fold_past_torn(landed);
  }
  if (int err = put_back(look.fd.get(), look.record, fd, look.record.old_size, false))
    throw core::SystemError(err, std::strerror(err));
  if (look.record.old_size >= torn) return;
  off_t kept = look.record.old_size;
  for (off_t size = file_size(fd); size > torn; size = file_size(fd)) {
    move_down(fd, torn, size, kept);
    kept += size - torn;
    torn = size;
  }
  if (::ftruncate(fd, kept) != 0 || ::fsync(fd) != 0) throw core::SystemError(errno, std::strerror(errno));
}

}  // namespace

bool InPlaceBackup::left_behind(int fd, const std::string& target) {
  const FileIdentity id = identity_of(fd);
  for (const Place& place : places_of(target, id))
    if (look_at(place, id).seen == Seen::ours) return true;
  return false;
}

void InPlaceBackup::restore_left_behind(int fd, const std::string& target, const std::string& path) {
  const FileIdentity id = identity_of(fd);
  const auto drop_own_pointer = [&] {
    if (auto own = private_place(id, false)) drop_pointer(own->dir.get(), private_stem(id) + kPointerSuffix);
  };
  for (const Place& place : places_of(target, id)) {
    Look look = look_at(place, id);
    if (look.seen != Seen::ours) continue;
    SinceStop since;
    try {
      since = since_stop(fd, look.fd.get(), look.record);
    } catch (const core::SystemError& e) {
      kept_torn(e.code(), path, place.path());
    }
    if (since.kind == SinceStop::Kind::changed) {
      const std::string kept = set_aside(place);
      if (place.beside) drop_own_pointer();
      kept_aside(path, kept);
    }
    try {
      put_back_torn(place, look, fd, since.length, id, absolute(target));
    } catch (const core::SystemError& e) {
      kept_torn(e.code(), path, place.path());
    }
    drop(place.dir.get(), place.name, look.fd.get());
  }
  drop_own_pointer();
}

InPlaceBackup::InPlaceBackup(int fd, const std::string& target, const std::string& path, std::string_view data) {
  const FileIdentity id = identity_of(fd);
  const std::string where = absolute(target);
  const off_t new_size = static_cast<off_t>(data.size());
  const std::string record = record_text(id, 0, new_size, where);
  const std::string digests = page_digests(data);
  struct stat st{};
  const off_t old_size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
  // A backup beside the file takes room that the new content may need on
  // the same file system: where there is not enough for both, the private
  // folder (perhaps on another file system) is tried first.
  bool beside_first = true;
  if (auto beside = beside_place(target, id)) {
    constexpr off_t kSlack = 64 * 1024;
    beside_first = free_bytes(beside->dir.get()) >= old_size + std::max<off_t>(0, new_size - old_size) +
                                                         static_cast<off_t>(digests.size()) + kSlack;
  }
  int failure = 0;
  for (const bool beside : {beside_first, !beside_first}) {
    std::optional<Place> place = place_of(beside, target, id, true);
    if (!place) continue;
    const int err = make_at(*place, {{fd, 0, -1}}, digests, id, new_size, where, false, fd_, size_);
    if (err == 0) {
      folder_fd_ = std::move(place->dir);
      folder_ = place->folder;
      name_ = place->name;
      header_ = static_cast<off_t>(record.size());
      if (beside) {
        if (auto pointer = point_at(id, folder_, name_)) {
          pointer_folder_fd_ = std::move(pointer->dir);
          pointer_name_ = pointer->name;
        }
      }
      return;
    }
    fd_.reset();
    if (!failure || worth_reporting(err)) failure = err;
  }
  if (!failure) failure = EACCES;
  throw core::SystemError(failure, std::string(std::strerror(failure)) + ": '" + path +
                                       "' (its old content could not be kept aside first, so it "
                                       "was left as it was)");
}

int InPlaceBackup::restore(int fd, off_t changed) const {
  return put_back(fd_.get(), BackupRecord{{}, size_, 0, header_}, fd, changed);
}

void InPlaceBackup::remove() {
  drop(folder_fd_.get(), name_, fd_.get());
  if (pointer_folder_fd_) drop_pointer(pointer_folder_fd_.get(), pointer_name_);
}

std::string InPlaceBackup::location() const { return join(folder_, name_); }

}  // namespace qv::files
