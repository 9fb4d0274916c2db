#pragma once
// What the host refuses before a request reaches the browser.
#include <optional>
#include <string>

#include "web/wire_json.hpp"

namespace qv::host {

// The error text for a request the host will not pass on, or none.
std::optional<std::string> refuse_request(const web::Json& request);

}  // namespace qv::host
