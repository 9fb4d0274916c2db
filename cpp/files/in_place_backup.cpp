#include "files/in_place_backup.hpp"

#include <fcntl.h>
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

// Every place a backup of the file may lie: beside this name of it, in the
// private folder, and beside the name the private folder points at.
std::vector<Place> places_of(const std::string& target, const FileIdentity& id) {
  std::vector<Place> places;
  if (auto beside = beside_place(target, id)) places.push_back(std::move(*beside));
  if (auto own = private_place(id, false)) {
    auto pointed = pointed_place(*own, id);
    places.push_back(std::move(*own));
    if (pointed) places.push_back(std::move(*pointed));
  }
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

// The old content from a backup back into `fd`: `changed` bytes, then the
// old length, flushed. The errno of the first failed step, else 0.
int put_back(int backup, const BackupRecord& record, int fd, off_t changed) {
  const CopyResult r =
      copy_span(backup, record.header, fd, 0, std::min(changed, record.old_size), false);
  if (r.err) return r.err;
  if (::ftruncate(fd, record.old_size) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

bool worth_reporting(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EIO;
}

// One line on the standard error, in one write: what happened to a backup
// that was not put back.
void log_line(const std::string& text) {
  const std::string line = "qvworker: " + text + "\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

[[noreturn]] void kept_torn(int err, const std::string& path, const std::string& kept) {
  throw core::SystemError(err, std::string(std::strerror(err)) + ": '" + path +
                                   "' (left incomplete by a writer that was stopped; its old "
                                   "content is kept in '" + kept + "')");
}

// Makes the backup at `place`: unnamed until it is whole and on the disk, so
// that a writer killed while copying leaves nothing (a named temporary where
// the file system has no unnamed files). The old bytes follow the record,
// the new content's page digests follow them. The errno of the step that
// failed, else 0 with `out` open on the backup and `size` its old length.
int make_at(const Place& place, int fd, const std::string& record_of_size_zero, const std::string& digests,
            const FileIdentity& id, off_t new_size, const std::string& where, core::UniqueFd& out,
            off_t& size) {
  const off_t header = static_cast<off_t>(record_of_size_zero.size());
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
    const auto write_at = [&](const std::string& bytes, off_t at) {
      const ssize_t n = ::pwrite(out.get(), bytes.data(), bytes.size(), at);
      if (n != static_cast<ssize_t>(bytes.size())) err = n < 0 ? errno : EIO;
    };
    if (!err && !digests.empty()) write_at(digests, header + size);
    if (!err) write_at(record_text(id, size, new_size, where), 0);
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

}  // namespace

bool InPlaceBackup::left_behind(int fd, const std::string& target) {
  const FileIdentity id = identity_of(fd);
  for (const Place& place : places_of(target, id))
    if (look_at(place, id).seen == Seen::ours) return true;
  return false;
}

void InPlaceBackup::restore_left_behind(int fd, const std::string& target, const std::string& path) {
  const FileIdentity id = identity_of(fd);
  for (const Place& place : places_of(target, id)) {
    Look look = look_at(place, id);
    if (look.seen != Seen::ours) continue;
    bool as_left = false;
    try {
      as_left = as_left_by_stopped_rewrite(fd, look.fd.get(), look.record);
    } catch (const core::SystemError& e) {
      kept_torn(e.code(), path, place.path());
    }
    if (as_left) {
      if (int err = put_back(look.fd.get(), look.record, fd, look.record.old_size))
        kept_torn(err, path, place.path());
    } else {
      log_line("the old content of '" + path + "' in '" + place.path() +
               "' was removed unused: the file has changed since the rewrite that kept it aside was stopped");
    }
    drop(place.dir.get(), place.name, look.fd.get());
  }
  if (auto own = private_place(id, false)) drop_pointer(own->dir.get(), private_stem(id) + kPointerSuffix);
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
    const int err = make_at(*place, fd, record, digests, id, new_size, where, fd_, size_);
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
