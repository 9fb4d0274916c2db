#pragma once
// Errors of the file layer in the host's own wording: the text after the
// errno reads like the interpreter's (strerror, then the path in quotes), so
// a command that passes it on or wraps it shows what scripts expect.
#include <cerrno>
#include <cstring>
#include <string>

#include "core/errors.hpp"

namespace qv::files {

inline core::SystemError os_error(int err, const std::string& path) {
  return core::SystemError(err, std::string(std::strerror(err)) + ": '" + path + "'");
}

inline core::SystemError os_error(int err, const std::string& from, const std::string& to) {
  return core::SystemError(err,
                           std::string(std::strerror(err)) + ": '" + from + "' -> '" + to + "'");
}

// A path holding a NUL byte would be cut short by every system call.
inline void require_no_nul(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw core::InvalidArgument("embedded null byte");
}

}  // namespace qv::files
