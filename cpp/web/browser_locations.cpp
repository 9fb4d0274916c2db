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

// The name of the browser's standard user-data folder in the config folder.
std::string user_data_name(const std::string& key) {
  if (key == "chrome") return "google-chrome";
  if (key == "chromium") return "chromium";
  if (key == "edge") return "microsoft-edge";
  if (key == "360") return "360se6";
  throw core::InvalidArgument("no profile folder for browser " + key);
}

}  // namespace

std::optional<std::string> config_home_of(const std::optional<std::string>& xdg_config_home,
                                          const std::optional<std::string>& home) {
  if (xdg_config_home && xdg_config_home->starts_with('/')) return *xdg_config_home;
  if (home && !home->empty()) return *home + "/.config";
  return std::nullopt;
}

std::string config_home() {
  const auto value = [](const char* name) -> std::optional<std::string> {
    const char* text = std::getenv(name);
    return text ? std::optional<std::string>(text) : std::nullopt;
  };
  if (auto found = config_home_of(value("XDG_CONFIG_HOME"), value("HOME"))) return *found;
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

std::string standard_user_data(const std::string& key, const std::string& config) {
  return config + "/" + user_data_name(key);
}

std::string profile_folder(const std::string& key, const std::optional<std::string>& user_data) {
  const std::string name = user_data_name(key);  // the key is checked either way
  return (user_data ? *user_data : config_home() + "/" + name) + "/Default";
}

}  // namespace qv::web
