#pragma once
// The current time as web servers tell it: the Date header of an HTTPS
// answer, read as the UTC time it is.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::net {

// Whether a TCP connection to host:port opens (the first address that
// answers wins). Waits as long as the system's own connect limit allows.
bool can_connect(const std::string& host, int port, const core::InterruptCheck& check);

struct DateAnswer {
  long status = 0;
  std::string date;  // the final answer's Date header, empty when it had none
};

// A GET of `url` with certificate checks on (against `ca_file` when it is
// not empty, else the system's authorities), following redirects; 5 s to
// connect and at most 5 s without a byte. The body is dropped. Raises
// core::Error naming the url (its password masked) and the transfer's
// failure.
DateAnswer fetch_date(const std::string& url, const std::string& ca_file, const core::InterruptCheck& check);

// "Tue, 05 Mar 2024 06:07:09 GMT" as seconds since the epoch. Raises
// core::InvalidArgument for any other form.
std::int64_t parse_http_date(const std::string& text);

// The network time: none when the probe cannot connect or no server gives a
// status of 200 with a Date header; transfer errors and a Date header of
// another form raise.
std::optional<std::int64_t> network_time(const std::string& probe_host, int probe_port,
                                         const std::vector<std::string>& servers, const std::string& ca_file,
                                         const core::InterruptCheck& check);

}  // namespace qv::net
