/*
 * Finds a browser's program and works out its user-data folder from a switch, the environment and
 * the current folder. The program search tries names on PATH before fixed install paths. The
 * folder search is a chain in which the first usable source wins, and its result is made absolute
 * at the end. user_data_folder takes its environment and current folder as arguments, so the same
 * rules serve another process's values; link_user_data feeds it those of this process.
 */
#include "web/browser_locations.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/errors.hpp"
#include "core/utf8.hpp"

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
  // Other keys, "360" among them, have no candidates, so browser_executable finds nothing for them
  // even where user_data_name knows a folder.
  return {};
}

bool is_program(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
  // because a folder can pass X_OK too.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string dirs(path);
  size_t start = 0;
  // For "/a:/b" the passes start at 0 and 3; the last sets start to 6, past the size of 5, and
  // ends the loop.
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

// A variable the browser reads only when its value is UTF-8.
std::optional<std::string> utf8_variable(const Environment& environment, const char* name) {
  auto value = environment(name);
  // A value that repair would change is not UTF-8 and counts as unset, so the caller moves on to
  // its next source.
  if (value && core::repair_utf8(*value) != *value) return std::nullopt;
  return value;
}

// The browser's own joins: nothing before an empty folder, no second slash.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The size test keeps the root: "/a//" becomes "/a", but "/" stays "/".
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> browser_executable(const std::string& key) {
  const auto c = candidates(key);
  for (const auto& name : c.path_names)
    if (auto found = on_path(name)) return *found;
  for (const auto& path : c.fixed)
    if (is_program(path)) return path;
  return std::nullopt;
}

std::optional<std::string> user_data_switch(const std::vector<std::string>& args) {
  std::optional<std::string> found;
  // Starts at 1 because args[0] is the program itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    const std::size_t prefix = arg.starts_with("--") ? 2 : arg.starts_with('-') ? 1 : 0;
    // Skips plain arguments and a lone "-", which has no name after its dash.
    if (prefix == 0 || prefix == arg.size()) continue;
    const std::size_t equals = arg.find('=');
    // Compares the whole name between the dashes and the "=". In "--user-data-dir=/p" that is the
    // 13 characters from 2 up to 15, so a longer name that merely begins the same does not match.
    if (arg.compare(prefix, equals == std::string::npos ? std::string::npos : equals - prefix, "user-data-dir") != 0)
      continue;
    // No break here: a later switch replaces an earlier one, and a bare one replaces it with "".
    found = equals == std::string::npos ? std::string() : arg.substr(equals + 1);
  }
  return found;
}

std::string user_data_folder(const std::string& key, const std::optional<std::string>& user_data_switch,
                             const Environment& environment, const std::string& current_folder) {
  const std::string name = user_data_name(key);  // the key is checked either way
  // A missing switch and a bare one become the same empty string, and both fall through to the
  // variables.
  std::string folder = user_data_switch.value_or("");
  if (folder.empty()) folder = utf8_variable(environment, "CHROME_USER_DATA_DIR").value_or("");
  if (!folder.empty()) {
    folder = without_trailing_slashes(folder);
  } else {
    std::string config;
    // Only being set counts here. With an empty value, joined gives the bare name, say "chromium",
    // which the last line then puts under the current folder.
    if (auto chrome_config = utf8_variable(environment, "CHROME_CONFIG_HOME")) {
      config = *chrome_config;
    } else if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
      config = without_trailing_slashes(*xdg);
    } else {
      auto home = environment("HOME");
      if (!home || home->empty()) home = environment("TMPDIR");
      if (!home || home->empty()) home = "/tmp";
      config = without_trailing_slashes(joined(*home, ".config"));
    }
    folder = joined(config, name);
  }
  // Relative paths can come from the switch or from a variable, so the test stands after all the
  // branches.
  return folder.starts_with('/') ? folder : joined(current_folder, folder);
}

std::string link_user_data(const std::string& key, const std::optional<std::string>& user_data) {
  std::error_code ec;
  // If the current folder cannot be read, this is empty and a relative result stays relative.
  const std::string current = std::filesystem::current_path(ec).string();
  const Environment own = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  return user_data_folder(key, user_data, own, current);
}

std::string profile_folder(const std::string& key, const std::optional<std::string>& user_data) {
  return link_user_data(key, user_data) + "/Default";
}

}  // namespace qv::web
