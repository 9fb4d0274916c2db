/*
 * Pins down the JSON text exchanged with the browser side, in both directions. Requests are
 * compared character by character, so separators, key order, escapes and number forms all count.
 * Replies are held to strict JSON: whatever is not one complete UTF-8 value, or nests too deep,
 * ends in InvalidArgument.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/errors.hpp"
#include "web/wire_json.hpp"

namespace {

using qv::web::Json;

TEST(WireJson, RequestsUseTheChannelsSeparatorsKeyOrderAndAsciiEscapes) {
  struct Case {
    Json value;
    const char* wire;
  };
  // A space follows each comma and colon, and "/" is not escaped, while DEL (0x7f) is, like the
  // control characters. Keys are escaped as values are. Characters beyond the BMP become a
  // surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D give d83d and lower
  // ten 0x200 give de00.
  const Case cases[] = {
      {Json{{"cmd", "CheckQvworkerIsScrolling"}}, R"({"cmd": "CheckQvworkerIsScrolling"})"},
      // Insertion order, never sorted.
      {Json{{"cmd", "RunJS"}, {"code", "1"}, {"frameId", 0}}, R"({"cmd": "RunJS", "code": "1", "frameId": 0})"},
      {Json{{"z", 1}, {"a", Json::array({1, true, nullptr})}}, R"({"z": 1, "a": [1, true, null]})"},
      {Json{{"s", "a\"b\\c/d\b\f\n\r\t"}}, R"({"s": "a\"b\\c/d\b\f\n\r\t"})"},
      {Json{{"s", std::string("\x01\x7f", 2)}}, R"({"s": "\u0001\u007f"})"},
      {Json{{"s", "\xe4\xb8\xad"}}, R"({"s": "\u4e2d"})"},            // U+4E2D
      {Json{{"s", "\xf0\x9f\x98\x80"}}, R"({"s": "\ud83d\ude00"})"},  // beyond the BMP
      {Json{{"\xc3\xa9", Json::object()}}, R"({"\u00e9": {}})"},
      {Json{{"n", -5}, {"u", 18446744073709551615ULL}}, R"({"n": -5, "u": 18446744073709551615})"},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::web::encode_request(c.value), c.wire);
}

TEST(WireJson, FloatsInTheirShortestRoundTripForm) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers keep ".0". The exponent form has a sign and at least two digits: 1e-5 uses it
  // where 0.0001 does not, and 1e16 where 123456789012345.0 does not.
  const Case cases[] = {
      {1.0, "1.0"},       {0.1, "0.1"},        {-2.5, "-2.5"},          {1e16, "1e+16"},
      {1.5e16, "1.5e+16"}, {123456789012345.0, "123456789012345.0"}, {1e-5, "1e-05"},
      {0.0001, "0.0001"},  {1.0 / 3, "0.3333333333333333"},         {100000.0, "100000.0"},
      {0.0, "0.0"},        {2.5e-300, "2.5e-300"},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::web::float_text(c.value), c.text) << c.value;
}

TEST(WireJson, RepliesAreDecodedStrictly) {
  // The escape comes back as the two UTF-8 bytes of U+00E9.
  EXPECT_EQ(qv::web::decode_reply(R"({"code": 0, "data": [1, "\u00e9"]})")["data"][1], "\xc3\xa9");
  const char* bad[] = {
      "",                            // nothing
      "{\"code\": 0,}",              // not JSON
      "{\"code\": 0} x",             // something after the value
      "{\"data\": \"\xff\xfe\"}",    // not UTF-8
      "NaN",                         // not plain JSON
      "\xef\xbb\xbf{}",               // a byte-order mark
  };
  for (const char* text : bad)
    EXPECT_THROW(qv::web::decode_reply(text), qv::core::InvalidArgument) << text;
}

TEST(WireJson, RepliesNestedBeyondTheBoundAreRefused) {
  struct Case {
    int levels;
    const char* open;
    const char* close;
    bool taken;
  };
  // The bound is inclusive, and objects count like arrays. In the mixed case each step opens two
  // levels, so 513 steps make 1026. The last case must end in the same exception, not in an
  // exhausted stack.
  const Case cases[] = {
      {512, "[", "]", true},
      {513, "[", "]", false},
      {512, R"({"a":)", "}", true},
      {513, R"({"a":)", "}", false},
      {513, R"([{"a":)", "}]", false},  // mixed, 1026 levels
      {100000, "[", "]", false},
  };
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < c.levels; ++i) text += c.open;
    // The innermost value: without it {"a":} would be broken JSON and fail for the wrong reason.
    text += "0";
    for (int i = 0; i < c.levels; ++i) text += c.close;
    if (c.taken) {
      EXPECT_NO_THROW(qv::web::decode_reply(text)) << c.levels << c.open;
      continue;
    }
    // Caught by hand because the message is checked too, which shows that the bound refused the
    // text and not some other syntax error.
    try {
      qv::web::decode_reply(text);
      ADD_FAILURE() << c.levels << c.open;
    } catch (const qv::core::InvalidArgument& e) {
      EXPECT_STREQ(e.what(), "reply is not valid JSON: arrays and objects nest deeper than 512 levels");
    }
  }
  // Wide is not deep.
  std::string wide = "[";
  // 100000 empty arrays and a last one make 100001 elements, yet only two levels: the depth must
  // fall again at every closing bracket.
  for (int i = 0; i < 100000; ++i) wide += "[],";
  wide += "[]]";
  EXPECT_EQ(qv::web::decode_reply(wide).size(), 100001u);
}

TEST(WireJson, RequestTextThatIsNotUtf8IsRefused) {
  // 0xC3 opens a two-byte sequence that never gets its second byte. Any standard exception will do
  // here.
  EXPECT_THROW(qv::web::encode_request(Json{{"s", std::string("\xc3")}}), std::exception);
}

}  // namespace
