/*
 * Takes paths apart and puts them together as text, without resolving links, so the ".." after a
 * link drops the link's name and not the folder it leads to. The absolute and merging forms build
 * on the same join and normalise steps. Only the lookup of the current folder depends on the
 * process, and a relative path made absolute goes through it.
 */
#include "files/path_rules.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/errors.hpp"

namespace qv::files {

std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string strip_last_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string extension(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot < start) return "";
  // Leading dots are part of the name: "..a" has only dots before its last one and gives "", while
  // "a..b" gives ".b".
  for (std::size_t i = start; i < dot; ++i)
    if (path[i] != '.') return path.substr(dot);
  return "";
}

std::pair<std::string, std::string> split(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
  std::string head = path.substr(0, cut);
  std::string tail = path.substr(cut);
  // "/a//b" has the head "/a//", cut to "/a"; the head "//" of "//b" has no other character and
  // stays.
  if (head.find_first_not_of('/') != std::string::npos) {
    head.erase(head.find_last_not_of('/') + 1);
  }
  return {head, tail};
}

std::string join(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string normalize(const std::string& path) {
  if (path.empty()) return ".";
  std::size_t leading = 0;
  // "//a" keeps two slashes; "/a" and "///a" both start with one.
  if (path[0] == '/') leading = (path.size() > 1 && path[1] == '/' && (path.size() < 3 || path[2] != '/')) ? 2 : 1;
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    auto next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    // A ".." stays only where nothing is left to take away in a relative path: "a/../../b" becomes
    // "../b". After a leading "/" it is dropped, so "/../a" becomes "/a".
    if (part != ".." || (leading == 0 && parts.empty()) || (!parts.empty() && parts.back() == "..")) {
      parts.push_back(std::move(part));
    } else if (!parts.empty()) {
      parts.pop_back();
    }
  }
  std::string result(leading, '/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) result += '/';
    result += parts[i];
  }
  return result.empty() ? "." : result;
}

std::string current_folder() {
  // Given a null buffer, getcwd allocates one of the needed size with malloc, hence the release
  // through free.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) {
    const int err = errno;
    throw core::SystemError(err, std::strerror(err));
  }
  return normalize(cwd.get());
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return normalize(path);
  return normalize(join(current_folder(), path));
}

std::string merge(const std::vector<std::string>& parts) {
  std::string joined;
  // An absolute part discards those before it: "a", "/b", "c" give "/b/c". No parts at all give
  // ".".
  for (std::size_t i = 0; i < parts.size(); ++i) joined = i ? join(joined, parts[i]) : parts[i];
  return normalize(joined);
}

std::string last_name(const std::string& path) {
  const auto end = path.find_last_not_of('/');
  if (end == std::string::npos) return "";
  return base_name(path.substr(0, end + 1));
}

}  // namespace qv::files
