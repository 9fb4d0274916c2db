#pragma once
// Where the browser link keeps its settings and keys, and the checks that
// make both ends trust them: the files must belong to the user and be
// writable by no one else, and the endpoint must stay on this machine.
#include <string>

namespace qv::web {

// $XDG_CONFIG_HOME (or ~/.config) + "/qvrpa-plugin/qvChrome".
std::string plugin_folder();
std::string settings_path();  // plugin_folder() + "/qvChrome.ini"

// Throws core::Error when `path` exists but belongs to someone else or can
// be written by the group or others; a missing file passes.
void check_private_file(const std::string& path);

// Whether `ip` is a loopback address (127.0.0.0/8, ::1, "localhost").
bool is_loopback(const std::string& ip);

struct Endpoint {
  std::string ip = "127.0.0.1";
  std::string port = "49368";
};

// The host's reading of section [config]: ip and port, defaults where a key
// or the file is missing. Checks the file with check_private_file first.
Endpoint read_endpoint(const std::string& path);

}  // namespace qv::web
