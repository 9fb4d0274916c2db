#include <gtest/gtest.h>

#include <string>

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
