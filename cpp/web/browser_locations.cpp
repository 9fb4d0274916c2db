#include "web/browser_locations.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/errors.hpp"

namespace qv::web {
namespace {

struct Candidates {
  std::vector<std::string> path_names;  // looked up on PATH, in order
  std::vector<std::string> fixed;       // then these install paths
};

Candidates candidates(const std::string& key) {
  if (key == "chrome")
    return {{"google-chrome", "google-chrome-stable"}, {"/opt/google/chrome/chrome"}};
  if (key == "chromium")
    return {{"chromium", "chromium-browser"}, {"/usr/lib/chromium/chromium", "/snap/bin/chromium"}};
  if (key == "edge")
    return {{"microsoft-edge", "microsoft-edge-stable"}, {"/opt/microsoft/msedge/msedge"}};
  return {};
}

bool is_program(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    auto end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    // An empty or relative PATH entry would make the result depend on the
    // current folder: skip it.
    if (!dir.empty() && dir[0] == '/' && is_program(dir + "/" + name)) return dir + "/" + name;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string config_home() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config";
  throw core::Error("no home folder");
}

std::optional<std::string> browser_executable(const std::string& key) {
  const auto c = candidates(key);
  for (const auto& name : c.path_names)
    if (auto found = on_path(name)) return *found;
  for (const auto& path : c.fixed)
    if (is_program(path)) return path;
  return std::nullopt;
}

std::string profile_folder(const std::string& key, const std::optional<std::string>& user_data) {
  std::string folder;
  if (key == "chrome") folder = "google-chrome";
  else if (key == "chromium") folder = "chromium";
  else if (key == "edge") folder = "microsoft-edge";
  else if (key == "360") folder = "360se6";
  else throw core::InvalidArgument("no profile folder for browser " + key);
  if (user_data) return *user_data + "/Default";
  return config_home() + "/" + folder + "/Default";
}

}  // namespace qv::web
