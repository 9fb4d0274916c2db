/*
 * Repairs a browser profile on disk once the browser has ended. restore_profile reads Preferences,
 * edits the parsed document and swaps the new text in by a rename, and only then clears the
 * session files. remove_instance_lock works on the user-data folder instead: it asks instance_lock
 * which process the lock names and takes the leftover links and socket folder away when that
 * process is gone.
 */
#include "web/profile_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "core/errors.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"
#include "system/processes.hpp"

namespace qv::web {
namespace {

// Writes a new file beside the target and renames it over the target, so a reader finds either the
// old text or the new one, not a half-written mix. The temporary file has to be in the same folder
// because a rename cannot cross file systems.
void write_file_atomically(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".qvtmp" + std::to_string(::getpid()) + "-" +
                          std::to_string(std::random_device{}() % 1000000);
  // O_EXCL makes the open fail when the temporary name is already taken, so another writer's file
  // is not overwritten.
  core::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) throw core::SystemError(errno, "cannot write " + path + ": " + std::strerror(errno));
  struct stat existing {};
  // The rename would otherwise leave the target with mode 0600; the mask keeps the permission bits
  // and drops the file type.
  if (::stat(path.c_str(), &existing) == 0) ::fchmod(fd.get(), existing.st_mode & 07777);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::unlink(tmp.c_str());
      throw core::SystemError(err, "cannot write " + path + ": " + std::strerror(err));
    }
    // write() may take only part of the text, so the next round goes on behind what was taken.
    done += static_cast<size_t>(n);
  }
  // The order matters: the data reaches the disk before the rename makes it the target, and a
  // failed step stops the ones after it.
  if (::fsync(fd.get()) != 0 || fd.close() != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    // unlink() can change errno, so the cause is saved first.
    const int err = errno;
    ::unlink(tmp.c_str());
    throw core::SystemError(err, "cannot write " + path + ": " + std::strerror(err));
  }
}

std::optional<std::string> link_text(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return std::nullopt;
  auto target = std::filesystem::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target.string();
}

// Whether the process the lock names still runs here.
bool lock_is_held(const std::string& user_data_folder) {
  const auto lock = instance_lock(user_data_folder);
  // A browser that was our child stays a zombie until it is reaped: ended all the same.
  return lock && !system::find_processes({lock->pid, {}}, system::ProcessStatus::Any).empty();
}

// Removes `path` only when it is of the kind expected (by lstat).
void remove_if(const std::string& path, std::filesystem::file_type kind) {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() == kind) std::filesystem::remove(path, ec);
}

}  // namespace

std::optional<InstanceLock> instance_lock(const std::string& user_data_folder) {
  const std::string path = user_data_folder + "/SingletonLock";
  struct stat link {};
  // lstat looks at the link itself: its target is a text such as "host-pid", not a file, and the
  // owner and time returned are the link's.
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  const auto lock = link_text(path);
  if (!lock) return std::nullopt;
  // The last dash divides the text, since a host name may hold dashes itself: "my-pc-4211" is host
  // "my-pc" and pid 4211.
  const auto dash = lock->rfind('-');
  if (dash == std::string::npos) return std::nullopt;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || lock->substr(0, dash) != host) return std::nullopt;
  int pid = 0;
  const auto digits = lock->substr(dash + 1);
  const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The digits must reach the end of the text, so "4211x" is refused, and so are 0 and a number
  // too large for int.
  if (err != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return InstanceLock{pid, link.st_uid,
                      static_cast<double>(link.st_mtim.tv_sec) + static_cast<double>(link.st_mtim.tv_nsec) / 1e9};
}

void remove_instance_lock(const std::string& user_data_folder) {
  using std::filesystem::file_type;
  const std::string socket_link = user_data_folder + "/SingletonSocket";
  if (lock_is_held(user_data_folder)) return;
  // The socket folder is known only through this link, so it is dealt with before the links are
  // removed below.
  if (const auto socket = link_text(socket_link)) {
    const std::filesystem::path socket_path(*socket);
    const std::string folder = socket_path.parent_path().string();
    struct stat st {};
    // The link's text decides what gets deleted, so it must be an absolute path with the expected
    // file name, in a real folder (lstat does not follow a link) that the current user owns.
    if (socket_path.is_absolute() && socket_path.filename() == "SingletonSocket" &&
        ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
      remove_if(folder + "/SingletonSocket", file_type::socket);
      remove_if(folder + "/SingletonCookie", file_type::symlink);
      ::rmdir(folder.c_str());
    }
  }
  for (const char* name : {"/SingletonLock", "/SingletonSocket", "/SingletonCookie"})
    remove_if(user_data_folder + name, file_type::symlink);
}

Json read_json_file(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw core::SystemError(errno, std::string(std::strerror(errno)) + ": " + path);
  const auto text = core::read_all(fd.get());
  if (!text) throw core::SystemError(EIO, "cannot read " + path);
  return decode_json(*text, path);
}

void restore_profile(const std::string& profile_folder, const std::string& browser_key,
                     bool clear_session) {
  const std::string prefs_path = profile_folder + "/Preferences";
  Json doc = read_json_file(prefs_path);
  if (!doc.is_object()) throw core::InvalidArgument("Preferences is not an object");
  if (browser_key == "edge") {
    // Members of another type are the browser's business: left as they are.
    auto& ext = doc["extensions"];
    // operator[] adds a missing member as null, so this covers both an absent member and a null
    // one.
    if (ext.is_null()) ext = Json::object();
    if (ext.is_object()) {
      auto& ui = ext["ui"];
      if (ui.is_null()) ui = Json::object();
      // The value is the largest signed 64-bit number, stored as a string.
      if (ui.is_object()) ui["dev_mode_warning_snooze_end_time"] = "9223372036854775807";
    }
  }
  // The profile member is never created: a document without it is not a
  // profile the browser wrote, and it stays as it is.
  auto profile = doc.find("profile");
  if (profile == doc.end() || !profile->is_object()) throw core::InvalidArgument("Preferences has no profile");
  (*profile)["exit_type"] = "Normal";
  if (auto part = doc.find("partition"); part != doc.end() && part->is_object()) {
    if (auto zoom = part->find("per_host_zoom_levels"); zoom != part->end())
      *zoom = Json{{"x", Json::object()}};
  }
  // Written before the session files are touched: when this throws, Sessions is still whole.
  write_file_atomically(prefs_path, doc.dump());
  if (!clear_session) return;
  const std::filesystem::path sessions = std::filesystem::path(profile_folder) / "Sessions";
  std::error_code ec;
  if (!std::filesystem::exists(sessions, ec)) return;
  if (!std::filesystem::is_directory(sessions, ec)) throw core::Error("Invalid Folder Path");
  for (const auto& entry : std::filesystem::directory_iterator(sessions)) {
    if (entry.is_regular_file(ec) || entry.is_symlink(ec)) {
      // is_directory follows links, so a link to a folder stays; for a link to a file, remove()
      // takes the link and not its target.
      if (!entry.is_directory(ec)) std::filesystem::remove(entry.path(), ec);
    }
  }
}

}  // namespace qv::web
