#pragma once
// Small real trees for the file tests: folders, files with given content,
// links, all below one temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace qv::testing {

class FileTree : public TempFolder {
 public:
  using TempFolder::TempFolder;
  // Makes the folders above a file as needed.
  std::string file(const std::string& rel, const std::string& content = "") {
    const std::string path = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, content);
    return path;
  }
  std::string folder(const std::string& rel) {
    const std::string path = *this / rel;
    std::filesystem::create_directories(path);
    return path;
  }
  std::string link(const std::string& rel, const std::string& target) {
    const std::string path = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (::symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink failed");
    return path;
  }
};

inline std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

inline bool exists_entry(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace qv::testing
