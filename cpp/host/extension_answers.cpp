/*
 * Parses one message as JSON, then takes its id and optional reply, turning parse and type
 * failures into an empty result.
 */
#include "host/extension_answers.hpp"

#include <climits>
#include <cstdint>

#include "core/bounded_json.hpp"

namespace qv::host {

std::optional<ExtensionAnswer> read_answer(std::string_view message) {
  try {
    auto answer = core::parse_bounded_json<web::Json>(message);
    if (!answer.is_object()) return std::nullopt;
    const auto id = answer.find("id");
    if (id == answer.end()) return std::nullopt;
    ExtensionAnswer out;
    // Tested first because the JSON library also counts unsigned numbers as integers.
    // 9223372036854775808, one above LLONG_MAX, is refused here rather than wrapping to a negative
    // id; negative numbers take the next branch.
    if (id->is_number_unsigned()) {
      const auto value = id->get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(LLONG_MAX)) return std::nullopt;
      out.id = static_cast<long long>(value);
    } else if (id->is_number_integer()) {
      out.id = id->get<std::int64_t>();
    } else {
      return std::nullopt;  // floats too: the host only ever hands out whole numbers
    }
    if (const auto reply = answer.find("reply"); reply != answer.end()) out.reply = std::move(*reply);
    return out;
  } catch (const core::InvalidArgument&) {
    return std::nullopt;
  } catch (const web::Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace qv::host
