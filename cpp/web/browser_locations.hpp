#pragma once
// Where each supported browser keeps its program and its profile on a Linux
// desktop: the program on PATH or at its packages' install paths, the profile
// in the user's XDG config folder.
#include <optional>
#include <string>

namespace qv::web {

// The program of browser `key` ("chrome", "chromium", "edge", "360"), or
// none when it is not installed.
std::optional<std::string> browser_executable(const std::string& key);

// The profile folder: `user_data` + "/Default", or the browser's standard
// user-data folder + "/Default". Throws core::InvalidArgument for an unknown key.
std::string profile_folder(const std::string& key, const std::optional<std::string>& user_data);

// The standard user-data folder of browser `key` in the config folder `config`.
// Throws core::InvalidArgument for an unknown key.
std::string standard_user_data(const std::string& key, const std::string& config);

// The user's config folder: $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string config_home();

// The same from the two variables' values, as another process has them; none
// when neither gives one.
std::optional<std::string> config_home_of(const std::optional<std::string>& xdg_config_home,
                                          const std::optional<std::string>& home);

}  // namespace qv::web
