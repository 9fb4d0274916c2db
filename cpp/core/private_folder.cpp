/*
 * Finds the user's home and state folders, and makes and checks folders closed to other users.
 * state_home falls back on home_folder, which falls back on the password database.
 * make_private_folders accepts whatever already exists, whoever owns it, so privacy is only
 * established once require_private_folder has passed on the result.
 */
#include "core/private_folder.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/errors.hpp"

namespace qv::core {
namespace {

std::string error_text(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

}  // namespace

std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::string home_folder(const std::string& purpose) {
  if (auto home = absolute_env("HOME")) return *home;
  // Without HOME (a service, a bare cron job) the password database knows it.
  std::vector<char> buf(16384);
  struct passwd pw{};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  throw SystemError(ENOENT, "no home folder for " + purpose);
}

std::string state_home(const std::string& purpose) {
  if (auto state = absolute_env("XDG_STATE_HOME")) return *state;
  return home_folder(purpose) + "/.local/state";
}

void make_private_folders(const std::string& path) {
  // Starting at 1 skips the root, and the end counts as a separator: "/a/b" makes "/a", then
  // "/a/b". A doubled or trailing slash adds no folder.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (part.ends_with('/')) continue;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw SystemError(errno, error_text("cannot create", part, errno));
  }
}

void require_private_folder(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0)
    throw SystemError(errno, error_text("cannot inspect", path, errno));
  if (!S_ISDIR(st.st_mode)) throw SystemError(ENOTDIR, path + " is not a folder");
  // The mask covers every group and other bit, so 0750 is refused (0750 & 077 is 050) while 0700
  // passes.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    throw SystemError(EACCES, path + " is not private to the current user");
}

}  // namespace qv::core
