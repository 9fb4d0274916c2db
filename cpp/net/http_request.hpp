#pragma once
// One HTTP request as the commands describe it, and its answer.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/interrupt.hpp"
#include "net/multipart.hpp"

namespace qv::net {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  std::vector<std::string> queries;  // encoded query texts appended to the address's own, in order
  Pairs headers;                     // an empty value sends the header with no value
  Pairs cookies;
  std::optional<std::string> body;  // the body as it is sent; none: no body
  std::string body_type;            // its Content-Type unless `headers` has one; empty: none
  bool multipart = false;            // a multipart body of `uploads` and `fields` instead of `body`
  std::vector<UploadField> uploads;
  Pairs fields;
  std::optional<double> timeout;  // seconds; none: no limit
};

struct HttpAnswer {
  long status = 0;
  std::string reason;
  std::string url;  // after redirects
  Pairs headers;    // of the final answer, in the order received
  std::string body; // with the announced content coding undone
};

// Sends the request once, following redirects (http and https only, at most
// 30) with the method rules of browsers; the shared headers and cookies go
// only to the origin (scheme, host, port) of `request.url`, never to another
// that a redirect leads to. HttpTimeout, HttpRequestError, or the upload
// errors of open_uploads.
HttpAnswer perform(const HttpRequest& request, const core::InterruptCheck& check);

// HttpStatusError for a status from 400 to 599.
void raise_for_status(const HttpAnswer& answer);

// Name and value pairs as form fields: UTF-8 percent-encoded, blanks as "+".
std::string form_encode(const Pairs& pairs);

}  // namespace qv::net
