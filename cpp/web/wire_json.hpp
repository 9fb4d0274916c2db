#pragma once
// The text form of the browser channel's requests and the decoding of its
// replies. Requests go out as ASCII JSON with ", " and ": " separators and
// keys in insertion order; replies are decoded strictly (valid UTF-8, plain
// JSON, nothing after the value).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv::web {

using Json = nlohmann::ordered_json;

std::string encode_request(const Json& value);

// Shortest decimal that reads back as the same double, in the round-trip
// form scripts see for floats elsewhere ("1.0", "1e+16", "1e-05").
std::string float_text(double value);

// Throws core::InvalidArgument ("<what> is not valid JSON: ...") for bytes
// that are not UTF-8 JSON, and for JSON nested deeper than
// core::kJsonDepthLimit.
Json decode_json(std::string_view bytes, const std::string& what);

// decode_json of a reply of the channel ("reply is not valid JSON: ...").
Json decode_reply(std::string_view bytes);

}  // namespace qv::web
