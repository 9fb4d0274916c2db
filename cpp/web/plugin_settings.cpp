/*
 * Finds the settings file below the user's configuration folder and reads the endpoint from it.
 * read_endpoint first runs check_private_file, then lays the values of an INI file over built-in
 * defaults. It does not test the address itself: is_loopback does that, and the channel calls it
 * before it connects.
 */
#include "web/plugin_settings.hpp"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "core/errors.hpp"

namespace qv::web {
namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string plugin_folder() {
  std::string base;
  // A relative XDG_CONFIG_HOME is passed over, as the XDG rules ask, and HOME decides.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    throw core::Error("no home folder for the browser plugin settings");
  }
  return base + "/qvrpa-plugin/qvChrome";
}

std::string settings_path() { return plugin_folder() + "/qvChrome.ini"; }

void check_private_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    throw core::SystemError(errno, path + " cannot be read");
  }
  // Mode 0644 passes; 0664 fails on the group's write bit.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw core::Error(path + " is not trusted: it must belong to the user and be writable by no one else");
}

bool is_loopback(const std::string& ip) {
  if (ip == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, ip.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, ip.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

Endpoint read_endpoint(const std::string& path) {
  check_private_file(path);
  Endpoint ep;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = trim(line.substr(1, line.size() - 2));
      continue;
    }
    const auto eq = line.find('=');
    if (section != "config" || eq == std::string::npos) continue;
    const auto key = trim(line.substr(0, eq));
    auto value = trim(line.substr(eq + 1));
    // One matching pair of quotes is taken off; the size test keeps a lone quote from counting as
    // both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // The last of several equal keys wins, and an empty value replaces the default too.
    if (key == "ip") ep.ip = value;
    if (key == "port") ep.port = value;
  }
  return ep;
}

}  // namespace qv::web
