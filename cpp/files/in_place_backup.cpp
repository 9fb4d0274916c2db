#include "files/in_place_backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "core/errors.hpp"
#include "core/private_folder.hpp"
#include "files/path_rules.hpp"
#include "files/rename_no_replace.hpp"
#include "files/stream_copy.hpp"

namespace qv::files {
namespace {

constexpr const char* kMagic = "qvrpa in-place backup";
constexpr const char* kSuffix = ".qvbak";
// A record is a few lines and one path; anything longer is not one.
constexpr std::size_t kRecordCap = 16384;

// What tells one file from every other: its device and inode, and its birth
// time, which a new file that gets a freed inode number does not share.
struct Identity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::int64_t born_sec = 0;
  std::uint32_t born_nsec = 0;
};

struct Record {
  Identity id;
  off_t size = 0;    // the old content's length
  off_t header = 0;  // where the old content starts
};

Identity identity_of(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) throw core::SystemError(errno, std::strerror(errno));
  Identity id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0, 0};
  struct statx sx{};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    id.born_sec = sx.stx_btime.tv_sec;
    id.born_nsec = sx.stx_btime.tv_nsec;
  }
  return id;
}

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
  std::string state;
  if (auto xdg = core::absolute_env("XDG_STATE_HOME"))
    state = *xdg;
  else
    state = core::home_folder("in-place backups") + "/.local/state";
  const std::string folder = state + "/qvrpa/in-place-backups";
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

// Beside the file: the same file system, and found from any machine that
// sees the folder. None when the folder cannot be opened.
std::optional<Place> beside_place(const std::string& target) {
  const auto [head, leaf] = split(target);
  Place place;
  place.folder = head.empty() ? "." : head;
  place.name = "." + leaf.substr(0, 200) + kSuffix;
  place.beside = true;
  place.dir.reset(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!place.dir) return std::nullopt;
  return place;
}

// In the user's private folder (made when `create`). None without a home, or
// where the folder is missing or not private.
std::optional<Place> private_place(const Identity& id, bool create) {
  Place place;
  try {
    place.folder = private_folder(create);
  } catch (const core::SystemError&) {
    return std::nullopt;
  }
  // The birth time too: a backup left of an earlier file whose inode a new
  // file got (editors save by renaming a new file over the old) keeps its
  // name to itself, where it would stand in the way of this file's.
  char born[40];
  std::snprintf(born, sizeof born, "%" PRId64 ".%09" PRIu32, id.born_sec, id.born_nsec);
  place.name = machine_name() + "-" + std::to_string(id.dev) + "-" + std::to_string(id.ino) + "-" + born + kSuffix;
  place.dir.reset(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st{};
  if (!place.dir || ::fstat(place.dir.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::nullopt;
  return place;
}

std::optional<Place> place_of(bool beside, const std::string& target, const Identity& id, bool create) {
  return beside ? beside_place(target) : private_place(id, create);
}

off_t free_bytes(int dir) {
  struct statvfs vfs{};
  if (::fstatvfs(dir, &vfs) != 0) return std::numeric_limits<off_t>::max();
  const auto bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  return bytes > static_cast<unsigned long long>(std::numeric_limits<off_t>::max())
             ? std::numeric_limits<off_t>::max()
             : static_cast<off_t>(bytes);
}

std::string escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// The record before the old bytes. The length has a fixed width, so that the
// record can be written once the copy has told how many bytes there were.
std::string record_text(const Identity& id, off_t size, const std::string& path) {
  char lines[256];
  std::snprintf(lines, sizeof lines,
                "%s\nfile %" PRIu64 " %" PRIu64 "\nborn %" PRId64 ".%09" PRIu32 "\nsize %020" PRId64 "\n",
                kMagic, id.dev, id.ino, id.born_sec, id.born_nsec, static_cast<std::int64_t>(size));
  return std::string(lines) + "path " + escaped(path) + "\n\n";
}

std::optional<Record> read_record(int fd) {
  std::string text(kRecordCap, '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  if (n <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  const auto end = text.find("\n\n");
  if (end == std::string::npos) return std::nullopt;
  Record rec;
  rec.header = static_cast<off_t>(end + 2);
  long long size = -1;
  unsigned long long dev = 0, ino = 0;
  long long sec = 0;
  unsigned nsec = 0;
  if (std::sscanf(text.c_str(), "qvrpa in-place backup\nfile %llu %llu\nborn %lld.%u\nsize %lld\n", &dev,
                  &ino, &sec, &nsec, &size) != 5 ||
      text.compare(0, std::strlen(kMagic), kMagic) != 0 || size < 0)
    return std::nullopt;
  rec.id = {dev, ino, sec, nsec};
  rec.size = static_cast<off_t>(size);
  return rec;
}

enum class Seen { none, foreign, ours };

struct Look {
  Seen seen = Seen::none;
  core::UniqueFd fd;
  Record record;
};

// What stands at a place's name: nothing, something this writer must not
// trust or that belongs to another file, or a backup of this very file.
Look look_at(const Place& place, const Identity& id) {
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
  if (!record || st.st_size != record->header + record->size) return look;
  const Identity& r = record->id;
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

// The old content from a backup back into `fd`: `changed` bytes, then the
// old length, flushed. The errno of the first failed step, else 0.
int put_back(int backup, const Record& record, int fd, off_t changed) {
  const CopyResult r =
      copy_span(backup, record.header, fd, 0, std::min(changed, record.size), false);
  if (r.err) return r.err;
  if (::ftruncate(fd, record.size) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

bool worth_reporting(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EIO;
}


// Makes the backup at `place`: unnamed until it is whole and on the disk, so
// that a writer killed while copying leaves nothing (a named temporary where
// the file system has no unnamed files). The errno of the step that failed,
// else 0 with `out` open on the backup and `size` its old length.
int make_at(const Place& place, int fd, const Identity& id, const std::string& where, off_t header,
            core::UniqueFd& out, off_t& size) {
  bool named = false;
  std::string temp;
  out.reset(::openat(place.dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!out && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  for (;;) {
    if (!out) {
      named = true;
      thread_local std::mt19937 rng{std::random_device{}()};
      temp = place.name + "." + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000) + ".tmp";
      out.reset(::openat(place.dir.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!out) return errno;
    }
    int err = 0;
    if (::fchmod(out.get(), 0600) != 0) err = errno;  // whatever the umask
    if (!err) {
      const CopyResult r = copy_span(fd, 0, out.get(), header, -1, true);
      err = r.err;
      size = r.copied;
    }
    const std::string text = record_text(id, size, where);
    if (!err) {
      const ssize_t n = ::pwrite(out.get(), text.data(), text.size(), 0);
      if (n != static_cast<ssize_t>(text.size())) err = n < 0 ? errno : EIO;
    }
    if (!err && ::fsync(out.get()) != 0) err = errno;
    if (!err && !named) {
      const std::string self = "/proc/self/fd/" + std::to_string(out.get());
      if (::linkat(AT_FDCWD, self.c_str(), place.dir.get(), place.name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        err = errno;
        if (err == ENOENT) {  // no /proc to name it through
          out.reset();
          continue;
        }
      }
    }
    if (!err && named) {
      try {
        rename_no_replace(join(place.folder, temp), place.path());
      } catch (const core::SystemError& e) {
        err = e.code();
      }
    }
    if (err && named) ::unlinkat(place.dir.get(), temp.c_str(), 0);
    if (!err && ::fsync(place.dir.get()) != 0) err = errno;
    return err;
  }
}

}  // namespace

void InPlaceBackup::restore_left_behind(int fd, const std::string& target, const std::string& path) {
  const Identity id = identity_of(fd);
  for (const bool beside : {true, false}) {
    const std::optional<Place> place = place_of(beside, target, id, false);
    if (!place) continue;
    Look look = look_at(*place, id);
    if (look.seen != Seen::ours) continue;
    if (int err = put_back(look.fd.get(), look.record, fd, look.record.size))
      throw core::SystemError(err, std::string(std::strerror(err)) + ": '" + path +
                                       "' (left incomplete by a writer that was stopped; its old "
                                       "content is kept in '" + place->path() + "')");
    drop(place->dir.get(), place->name, look.fd.get());
  }
}

InPlaceBackup::InPlaceBackup(int fd, const std::string& target, const std::string& path, off_t new_size) {
  const Identity id = identity_of(fd);
  const std::string where = absolute(target);
  const off_t header = static_cast<off_t>(record_text(id, 0, where).size());
  struct stat st{};
  const off_t old_size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
  // A backup beside the file takes room that the new content may need on
  // the same file system: where there is not enough for both, the private
  // folder (perhaps on another file system) is tried first.
  bool beside_first = true;
  if (auto beside = beside_place(target)) {
    constexpr off_t kSlack = 64 * 1024;
    beside_first = free_bytes(beside->dir.get()) >= old_size + std::max<off_t>(0, new_size - old_size) + kSlack;
  }
  int failure = 0;
  for (const bool beside : {beside_first, !beside_first}) {
    std::optional<Place> place = place_of(beside, target, id, true);
    if (!place) continue;
    const int err = make_at(*place, fd, id, where, header, fd_, size_);
    if (err == 0) {
      folder_fd_ = std::move(place->dir);
      folder_ = place->folder;
      name_ = place->name;
      header_ = header;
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
  return put_back(fd_.get(), Record{{}, size_, header_}, fd, changed);
}

void InPlaceBackup::remove() { drop(folder_fd_.get(), name_, fd_.get()); }

std::string InPlaceBackup::location() const { return join(folder_, name_); }

}  // namespace qv::files
