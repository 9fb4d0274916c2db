/*
 * Looks the path up on the disk afresh for each question and keeps nothing, so an answer may be
 * outdated once given. The yes-or-no tests and the kind lookup turn a failed lookup into a plain
 * answer; only the size query throws.
 */
#include "files/path_facts.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/errors.hpp"
#include "files/os_error.hpp"

namespace qv::files {

Kind kind_of(const std::string& path) {
  struct stat st{};
  // The NUL test must come before stat, which would see just "a" in "a\0b" and answer for that
  // file.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return Kind::missing;
  if (S_ISREG(st.st_mode)) return Kind::file;
  if (S_ISDIR(st.st_mode)) return Kind::folder;
  return Kind::other;
}

bool exists_as_entry(const std::string& path) {
  struct stat st{};
  return path.find('\0') == std::string::npos && ::lstat(path.c_str(), &st) == 0;
}

bool is_link(const std::string& path) {
  struct stat st{};
  return path.find('\0') == std::string::npos && ::lstat(path.c_str(), &st) == 0 &&
         S_ISLNK(st.st_mode);
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::file: return "file";
    case Kind::folder: return "folder";
    case Kind::other: return "other";
    // Falls to the return below, which also covers a value outside the enum.
    case Kind::missing: break;
  }
  return "missing";
}

std::uint64_t file_size(const std::string& path) {
  require_no_nul(path);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) throw os_error(errno, path);
  if (!S_ISREG(st.st_mode)) throw core::Error("Invalid File Path");
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace qv::files
