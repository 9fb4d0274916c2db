#pragma once
// A request run through the attempt loop: sent, its status checked, its
// answer handed on or stored in a file.
#include <functional>
#include <string>

#include "core/interrupt.hpp"
#include "net/http_request.hpp"
#include "net/http_retry.hpp"

namespace qv::net {

struct Exchange {
  HttpRequest request;
  RetryPolicy retry;
  bool raise_for_status = true;
  // Runs at the start of every attempt: the shared cookies and headers are
  // read at the moment each attempt sends.
  std::function<void(HttpRequest&)> prepare;
};

// Runs the attempts; `finish` takes every answer that passed the status check
// and throws to fail its attempt. False when no attempt ran.
bool exchange(Exchange& exchange, const std::function<void(const HttpAnswer&)>& finish,
              const core::InterruptCheck& check);

// Stores the body of the first answer whose status passes in `file`: written
// beside it and renamed into place, so an older file stays whole until then.
// True when stored; false at once when the file cannot be written (no retry),
// or when no attempt ran. The status is always checked.
bool download(Exchange& exchange, const std::string& file, const core::InterruptCheck& check);

}  // namespace qv::net
