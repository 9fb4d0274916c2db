#pragma once
// JSON text from outside the process (browser replies, page results, profile
// files, stored secrets) read with a bound on its nesting. The parser itself
// keeps its own stack, but every later walk of the value (a copy, a dump, a
// conversion to Python) recurses once per level: without a bound, a document
// nested deeply enough overflows the stack of whoever walks it.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"

namespace qv::core {

// Deeper than any document a browser, a profile or the engine writes.
inline constexpr int kJsonDepthLimit = 512;

// Parses `text` as one JSON value (nlohmann::json or ordered_json). Refused
// during the parse once arrays and objects nest deeper than kJsonDepthLimit,
// and for anything the parser refuses: core::InvalidArgument, whose text is
// the parser's own words (with their "[json.exception...]" tag) or the
// depth's.
template <class Json>
Json parse_bounded_json(std::string_view text) {
  struct TooDeep {};
  const auto bound = [](int depth, typename Json::parse_event_t event, Json&) {
    // `depth` counts the arrays and objects around the one that starts.
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kJsonDepthLimit) throw TooDeep{};
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), bound);
  } catch (const TooDeep&) {
    throw InvalidArgument("arrays and objects nest deeper than " + std::to_string(kJsonDepthLimit) + " levels");
  } catch (const typename Json::exception& e) {
    throw InvalidArgument(e.what());
  }
}

}  // namespace qv::core
