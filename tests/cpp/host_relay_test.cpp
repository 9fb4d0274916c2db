#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/extension_answers.hpp"
#include "host/native_messages.hpp"
#include "host/request_checks.hpp"

namespace {

using qv::web::Json;

TEST(HostRelay, DownloadNamesThatLeaveTheDownloadFolderAreRefused) {
  struct Case {
    Json request;
    bool refused;
  };
  const Case cases[] = {
      {Json{{"cmd", "Download"}, {"url", "http://x/a"}, {"filename", "a.zip"}}, false},
      {Json{{"cmd", "Download"}, {"url", "http://x/a"}, {"filename", "sub/a.zip"}}, false},
      {Json{{"cmd", "Download"}, {"url", "http://x/a"}, {"filename", nullptr}}, false},
      {Json{{"cmd", "Download"}, {"url", "http://x/a"}}, false},
      {Json{{"cmd", "Download"}, {"filename", "/etc/passwd"}}, true},
      {Json{{"cmd", "Download"}, {"filename", "../a.zip"}}, true},
      {Json{{"cmd", "Download"}, {"filename", "sub/../../a"}}, true},
      {Json{{"cmd", "Download"}, {"filename", "a..zip"}}, true},
      {Json{{"cmd", "Download"}, {"filename", "\\\\server\\a"}}, true},
      {Json{{"cmd", "Download"}, {"filename", 5}}, true},
      {Json{{"cmd", "GoUrl"}, {"filename", "/etc/passwd"}}, false},
      {Json::array({1}), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qv::host::refuse_request(c.request).has_value(), c.refused) << c.request.dump();
}

TEST(HostRelay, AnswersOfTheExtensionNeedAWholeRequestNumber) {
  struct Case {
    const char* message;
    std::optional<long long> id;
    Json reply;
  };
  const Case cases[] = {
      {R"({"id":5,"reply":{"code":0,"data":"t"}})", 5, Json{{"code", 0}, {"data", "t"}}},
      {R"({"id":5})", 5, Json()},
      {R"({"id":9223372036854775807,"reply":1})", 9223372036854775807LL, Json(1)},
      {R"({"id":9223372036854775808})", std::nullopt, Json()},
      {R"({"id":-2,"reply":1})", -2, Json(1)},
      {R"({"id":1e300})", std::nullopt, Json()},
      {R"({"id":1.0})", std::nullopt, Json()},
      {R"({"id":"1"})", std::nullopt, Json()},
      {R"({"id":null})", std::nullopt, Json()},
      {R"({"reply":1})", std::nullopt, Json()},
      {"[]", std::nullopt, Json()},
      {"7", std::nullopt, Json()},
      {"{", std::nullopt, Json()},
  };
  for (const auto& c : cases) {
    const auto answer = qv::host::read_answer(c.message);
    ASSERT_EQ(answer.has_value(), c.id.has_value()) << c.message;
    if (!answer) continue;
    EXPECT_EQ(answer->id, *c.id) << c.message;
    EXPECT_EQ(answer->reply, c.reply) << c.message;
  }
}

TEST(HostRelay, AnswersNestedBeyondTheBoundAreNoAnswers) {
  const auto answer = [](int levels) {
    return R"({"id":5,"reply":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  ASSERT_TRUE(qv::host::read_answer(answer(511)).has_value());
  EXPECT_FALSE(qv::host::read_answer(answer(512)).has_value());
}

TEST(HostRelay, NativeMessagesAreLengthPrefixedAndReassembled) {
  const std::string one = qv::host::frame_message(R"({"a":1})");
  ASSERT_EQ(one.size(), 4u + 7u);
  EXPECT_EQ(one.substr(0, 4), std::string("\x07\0\0\0", 4));
  const std::string stream = one + qv::host::frame_message("[]") + qv::host::frame_message("");
  qv::host::MessageReader reader;
  std::vector<std::string> got;
  // Byte by byte: messages split anywhere still come out whole.
  for (char c : stream) {
    reader.feed(&c, 1);
    while (auto m = reader.next()) got.push_back(*m);
  }
  EXPECT_EQ(got, (std::vector<std::string>{R"({"a":1})", "[]", ""}));
}

}  // namespace
