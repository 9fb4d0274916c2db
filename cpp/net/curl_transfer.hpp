#pragma once
// What every libcurl transfer of the engine shares: owned handles, the peer
// checks over TLS, and a transfer loop that stays interruptible and measures
// its time-out as silence on the connection.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/interrupt.hpp"

namespace qv::net {

struct CurlEasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListCleanup>;

struct CurlMimeCleanup {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using CurlMime = std::unique_ptr<curl_mime, CurlMimeCleanup>;

// A new easy handle (libcurl's global state is set up on first use);
// core::Error when libcurl cannot make one.
CurlEasy new_curl_easy();

// Appends one line to a list; core::Error when libcurl runs out of memory.
void append_line(CurlList& list, const std::string& line);

// The certificate authorities a user points the clients at: the first of
// REQUESTS_CA_BUNDLE, CURL_CA_BUNDLE and SSL_CERT_FILE that is set and not
// empty; empty when none is.
std::string ca_bundle_from_environment();

// Certificate and host name checks on, against the bundle above when there
// is one (a file, or a folder of hashed certificates), else the system's.
void verify_peers(CURL* easy);

struct TransferOutcome {
  CURLcode code = CURLE_OK;
  bool timed_out = false;  // connecting, or the peer was silent, longer than allowed
  std::string detail;      // libcurl's own words for a failure, when it has some
};

// A header line's name or value without the blanks and line end around it.
std::string_view trim_header_text(std::string_view text);

// Runs the transfer set up on `easy` to its end. `idle_seconds` (none: no
// limit) bounds the connection's set-up and every stretch without traffic
// either way. `check` runs every few milliseconds; what it throws ends the
// transfer and passes on.
TransferOutcome run_transfer(CURL* easy, std::optional<double> idle_seconds, const core::InterruptCheck& check);

}  // namespace qv::net
