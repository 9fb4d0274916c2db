/*
 * Turns Json values into request text and reply bytes back into Json. encode_request walks the
 * value with put_value, which calls itself for nested arrays and objects and hands strings to
 * put_string and floats to float_text. The text is pure ASCII and spaced like the output of
 * Python's json.dumps. decode_reply goes through decode_json, which parses with the bounded parser
 * and names the source in its errors.
 */
#include "web/wire_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/bounded_json.hpp"
#include "core/errors.hpp"

namespace qv::web {
namespace {

void put_u(std::string& out, unsigned unit) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit);
  out += buf;
}

// Reads one UTF-8 sequence; the request text comes from the Python face, so
// it is valid UTF-8 by construction, but a bad byte is still refused.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The top bits of the first byte give the length: 0xc3 >> 5 is 6, so two bytes. A continuation
  // byte or any other pattern in first place gives 0 and is refused.
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) throw core::InvalidArgument("request text is not UTF-8");
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xc0) != 0x80) throw core::InvalidArgument("request text is not UTF-8");
    // Each further byte adds six bits: 0xc3 0xbc gives (3 << 6) | 0x3c = 0xfc.
    cp = (cp << 6) | (c & 0x3f);
  }
  i += len;
  return cp;
}

void put_string(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const char32_t cp = next_code_point(s, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Only printable ASCII goes out as it is; 0x7f and the remaining control characters are
        // escaped with the rest.
        if (cp >= 0x20 && cp <= 0x7e) {
          out += static_cast<char>(cp);
        } else if (cp > 0xffff) {
          const char32_t v = cp - 0x10000;
          put_u(out, 0xd800 + (v >> 10));
          put_u(out, 0xdc00 + (v & 0x3ff));
        } else {
          put_u(out, static_cast<unsigned>(cp));
        }
    }
  }
  out += '"';
}

void put_value(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    // Integers and floats stay distinct on the wire: 1 is written "1", while 1.0 goes through
    // float_text and is written "1.0".
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += float_text(v.get<double>()); break;
    case Json::value_t::string: put_string(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ", ";
        first = false;
        put_value(out, item);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ", ";
        first = false;
        put_string(out, key);
        out += ": ";
        put_value(out, item);
      }
      out += '}';
      break;
    }
    // Reached by the library's binary and discarded values, which have no JSON form.
    default: throw core::InvalidArgument("value cannot be sent as JSON");
  }
}

}  // namespace

// Writes a double as Python's repr does, apart from the names for NaN and the infinities, which
// are those of Python's json module. Standard JSON has no such names.
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same double.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci is "[-]d[.ddd]e[+-]xx": split into sign, digits and exponent.
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto epos = sci.find('e');
  const int exp = std::atoi(sci.c_str() + epos + 1);
  std::string digits;
  for (size_t i = 0; i < epos; ++i)
    if (sci[i] != '.') digits += sci[i];
  // Very small and very large numbers keep the exponent, with at least two digits: 1e16 gives
  // "1e+16" and 0.000015 gives "1.5e-05".
  if (exp < -4 || exp >= 16) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    return out + ebuf;
  }
  std::string out;
  if (exp < 0) {
    // 0.00012 has digits "12" and exponent -4, so three zeros go between the point and the digits.
    out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
    // No fraction is left, so zeros fill up to the point and ".0" marks a float: 1500 has digits
    // "15" and exponent 3, which adds two zeros and gives "1500.0". Zero gives "0.0".
    out = digits + std::string(exp + 1 - digits.size(), '0') + ".0";
  } else {
    // The point falls inside the digits: "1225" with exponent 1 gives "12.25".
    out = digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
  }
  return sign + out;
}

std::string encode_request(const Json& value) {
  std::string out;
  put_value(out, value);
  return out;
}

Json decode_json(std::string_view bytes, const std::string& what) {
  // The parser would skip a byte-order mark; plain JSON text has none.
  if (bytes.substr(0, 3) == "\xef\xbb\xbf") throw core::InvalidArgument(what + " is not valid JSON: byte-order mark");
  try {
    return core::parse_bounded_json<Json>(bytes);
  } catch (const core::InvalidArgument& e) {
    // Rethrown as the same type with `what` in front, so the message tells a bad reply from a bad
    // file.
    throw core::InvalidArgument(what + " is not valid JSON: " + e.what());
  }
}

Json decode_reply(std::string_view bytes) { return decode_json(bytes, "reply"); }

}  // namespace qv::web
