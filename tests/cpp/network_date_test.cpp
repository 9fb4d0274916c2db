#include "net/network_date.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "core/errors.hpp"
#include "core/unique_fd.hpp"

namespace qv::net {
namespace {

TEST(NetworkDate, HttpDatesAreUtc) {
  struct Case {
    const char* text;
    std::int64_t epoch;
  };
  const Case cases[] = {
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 05 Mar 2024 06:07:09 GMT", 1709618829},
      {"Tue, 05 Mar 2024 06:07:09 UTC", 1709618829},
      {"Sat, 29 Feb 2020 23:59:59 GMT", 1583020799},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_http_date(c.text), c.epoch);
  }
}

TEST(NetworkDate, OtherFormsAreRefused) {
  for (const char* text : {"", "yesterday", "Tue, 05 Mar 2024 06:07:09", "Tue, 05 Mar 2024 06:07:09 CET",
                           "2024-03-05T06:07:09Z", "Tue, 05 Mar 2024 06:07:09 GMT extra"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse_http_date(text), core::InvalidArgument);
  }
}

TEST(NetworkDate, ProbeConnects) {
  core::UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  EXPECT_TRUE(can_connect("127.0.0.1", port, nullptr));
  listener.reset();
  EXPECT_FALSE(can_connect("127.0.0.1", port, nullptr));
  EXPECT_FALSE(can_connect("no-such-host.invalid", 53, nullptr));
  EXPECT_EQ(network_time("127.0.0.1", port, {"https://127.0.0.1:1/"}, "", nullptr), std::nullopt)
      << "no probe, no request";
}

// A server that cannot be reached is named with its password masked.
TEST(NetworkDate, FailuresNameTheServerWithoutItsPassword) {
  try {
    fetch_date("http://user:S3cr3t@127.0.0.1:1/", "", nullptr);
    ADD_FAILURE() << "nothing listens on port 1";
  } catch (const core::Error& error) {
    const std::string text = error.what();
    EXPECT_EQ(text.find("S3cr3t"), std::string::npos) << text;
    EXPECT_NE(text.find("http://user:******@127.0.0.1:1/"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace qv::net
