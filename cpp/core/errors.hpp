#pragma once
// The engine's error kinds. The bindings map each one to the Python built-in
// kind that the commands promise; the text passes through unchanged.
#include <stdexcept>
#include <string>

namespace qv::core {

// Base of every engine error: maps to Python's plain Exception.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value given to the engine is out of its domain: ValueError.
class InvalidArgument : public Error {
 public:
  using Error::Error;
};

// Something looked for is not there: LookupError.
class NotFound : public Error {
 public:
  using Error::Error;
};

// A desktop element or window that no longer exists: LookupError as well,
// kept apart so that callers can tell "gone" from "never found".
class ElementGone : public NotFound {
 public:
  using NotFound::NotFound;
};

// An operation the element or window does not support: TypeError.
class Unsupported : public Error {
 public:
  using Error::Error;
};

// Something outside did not answer within the time it was given (a busy
// program asked about one of its elements): TimeoutError.
class Timeout : public Error {
 public:
  using Error::Error;
};

// A failed system call or file operation: OSError (errno kept).
class SystemError : public Error {
 public:
  SystemError(int err, const std::string& what) : Error(what), errno_(err) {}
  int code() const noexcept { return errno_; }

 private:
  int errno_;
};

// The caller asked to stop (Ctrl-C in Python): the bindings re-raise the
// pending Python exception instead of mapping this one.
class Interrupted : public Error {
 public:
  Interrupted() : Error("interrupted") {}
};

}  // namespace qv::core
