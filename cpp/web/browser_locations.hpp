#pragma once
// Where each supported browser keeps its program and its profile on a Linux
// desktop: the program on PATH or at its packages' install paths, the profile
// where the browser itself looks for it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::web {

// The program of browser `key` ("chrome", "chromium", "edge", "360"), or
// none when it is not installed.
std::optional<std::string> browser_executable(const std::string& key);

// Where a browser finds what settles its user-data folder: the variables
// of its environment, by name.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The user-data folder of browser `key` as the browser settles it at start:
// the value of its last --user-data-dir switch (`user_data_switch`: "" for a
// bare switch, none without one); when that is empty, CHROME_USER_DATA_DIR;
// when that is empty too, the standard folder: the browser's folder name in
// CHROME_CONFIG_HOME (when set, even empty), else in $XDG_CONFIG_HOME (when
// not empty), else in .config of $HOME (when not empty), of $TMPDIR or of
// /tmp. A relative result is taken against `current_folder`, the browser's
// own. Throws core::InvalidArgument for an unknown key.
std::string user_data_folder(const std::string& key, const std::optional<std::string>& user_data_switch,
                             const Environment& environment, const std::string& current_folder);

// The value of the last --user-data-dir (or -user-data-dir) switch among
// the arguments of a browser's command line (`args`, the program first), as
// the browser parses them: "" for a bare switch, none without one; nothing
// after a "--" is a switch.
std::optional<std::string> user_data_switch(const std::vector<std::string>& args);

// The same for the browser the link starts from this process (with this
// environment and current folder), with "--user-data-dir=" + `user_data`
// when `user_data` is given.
std::string link_user_data(const std::string& key, const std::optional<std::string>& user_data);

// The profile folder: link_user_data + "/Default".
std::string profile_folder(const std::string& key, const std::optional<std::string>& user_data);

}  // namespace qv::web
