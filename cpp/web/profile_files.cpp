#include "web/profile_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/errors.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"

namespace qv::web {
namespace {

void write_file_atomically(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".qvtmp" + std::to_string(::getpid()) + "-" +
                          std::to_string(std::random_device{}() % 1000000);
  core::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) throw core::SystemError(errno, "cannot write " + path + ": " + std::strerror(errno));
  struct stat existing {};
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
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0 || fd.close() != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw core::SystemError(err, "cannot write " + path + ": " + std::strerror(err));
  }
}

}  // namespace

Json read_json_file(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw core::SystemError(errno, std::string(std::strerror(errno)) + ": " + path);
  const auto text = core::read_all(fd.get());
  if (!text) throw core::SystemError(EIO, "cannot read " + path);
  return decode_reply(*text);
}

void restore_profile(const std::string& profile_folder, const std::string& browser_key,
                     bool clear_session) {
  const std::string prefs_path = profile_folder + "/Preferences";
  Json doc = read_json_file(prefs_path);
  if (!doc.is_object()) throw core::InvalidArgument("Preferences is not an object");
  if (browser_key == "edge") {
    // Members of another type are the browser's business: left as they are.
    auto& ext = doc["extensions"];
    if (ext.is_null()) ext = Json::object();
    if (ext.is_object()) {
      auto& ui = ext["ui"];
      if (ui.is_null()) ui = Json::object();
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
  write_file_atomically(prefs_path, doc.dump());
  if (!clear_session) return;
  const std::filesystem::path sessions = std::filesystem::path(profile_folder) / "Sessions";
  std::error_code ec;
  if (!std::filesystem::exists(sessions, ec)) return;
  if (!std::filesystem::is_directory(sessions, ec)) throw core::Error("Invalid Folder Path");
  for (const auto& entry : std::filesystem::directory_iterator(sessions)) {
    if (entry.is_regular_file(ec) || entry.is_symlink(ec)) {
      if (!entry.is_directory(ec)) std::filesystem::remove(entry.path(), ec);
    }
  }
}

}  // namespace qv::web
