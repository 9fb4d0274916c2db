#pragma once
// How an HTTP attempt fails. The attempt loop retries the first three kinds;
// the bindings give each its own Python class so that the commands can name
// the kind in their failure texts.
#include <string>

#include "core/errors.hpp"

namespace qv::net {

// The time-out of a request ran out (connecting, or waiting for the server).
class HttpTimeout : public core::Error {
 public:
  using Error::Error;
};

// The answer's status lies from 400 to 599.
class HttpStatusError : public core::Error {
 public:
  using Error::Error;
};

// Any other failure of the request: the address, the connection, TLS,
// redirects, the protocol, an answer that does not parse as wanted.
class HttpRequestError : public core::Error {
 public:
  using Error::Error;
};

// A file to upload is missing or cannot be opened: an OS error with the
// text alone, no error number.
class UploadFileError : public core::Error {
 public:
  using Error::Error;
};

// The last attempt failed in a way none of the kinds above covers.
class AttemptError : public core::Error {
 public:
  using Error::Error;
};

}  // namespace qv::net
