#pragma once
// What the host takes from a message of the extension: the number of the
// request it answers and the reply to pass on. The bytes come from outside
// the host, so anything else (not JSON, not an object, a number that is not
// a whole number in range) is no answer at all.
#include <optional>
#include <string_view>

#include "web/wire_json.hpp"

namespace qv::host {

struct ExtensionAnswer {
  long long id = 0;
  web::Json reply;  // null when the message carries none
};

std::optional<ExtensionAnswer> read_answer(std::string_view message);

}  // namespace qv::host
