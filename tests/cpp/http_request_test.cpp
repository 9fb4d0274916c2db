#include "net/http_request.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/errors.hpp"
#include "net/http_errors.hpp"
#include "net/multipart.hpp"
#include "net/url_text.hpp"
#include "core/unique_fd.hpp"
#include "temp_folder.hpp"

namespace qv::net {
namespace {

TEST(HttpRequest, FormEncoding) {
  EXPECT_EQ(form_encode({}), "");
  EXPECT_EQ(form_encode({{"a", "1"}, {"b c", "d&e=f"}}), "a=1&b+c=d%26e%3Df");
  EXPECT_EQ(form_encode({{"名", "~._-"}}), "%E5%90%8D=~._-");
  EXPECT_EQ(form_encode({{"", ""}}), "=");
}

TEST(HttpRequest, StatusCheck) {
  HttpAnswer answer;
  answer.reason = "Reason";
  answer.url = "http://h/x";
  for (long ok : {200L, 201L, 204L, 302L, 399L, 600L}) {
    answer.status = ok;
    EXPECT_NO_THROW(raise_for_status(answer)) << ok;
  }
  answer.status = 404;
  try {
    raise_for_status(answer);
    FAIL();
  } catch (const HttpStatusError& error) {
    EXPECT_STREQ(error.what(), "404 Client Error: Reason for url: http://h/x");
  }
  answer.status = 503;
  EXPECT_THROW(raise_for_status(answer), HttpStatusError);
}

TEST(HttpRequest, AddressesInTextsShowNoPassword) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"http://user:S3cr3t@127.0.0.1:1/x", "http://user:******@127.0.0.1:1/x"},
      {"https://u:p%40ss@host/a?b=c@d#e@f", "https://u:******@host/a?b=c@d#e@f"},
      {"http://u:pa@ss@host:8080", "http://u:******@host:8080"},
      {"http://u:@host/", "http://u:******@host/"},
      {"http://:pw@host/", "http://:******@host/"},
      {"HTTP://U:PW@HOST?Q", "HTTP://U:******@HOST?Q"},
      {"user:pw@host/x", "user:******@host/x"},
      {"//user:pw@host/x", "//user:******@host/x"},
      {"ftp://u:p w@h", "ftp://u:******@h"},
      // Addresses that do not parse: a "/", "?" or "#" in the password, a
      // slip in "scheme://", a host name with a login in it. Masked from
      // the first ":" after the scheme to the last "@", at times more.
      {"https://user:pa#ss2@127.0.0.1:9/", "https://user:******@127.0.0.1:9/"},
      {"http://user:pa/ss1@127.0.0.1:9/", "http://user:******@127.0.0.1:9/"},
      {"http://user:pa?ss3@127.0.0.1:9/", "http://user:******@127.0.0.1:9/"},
      {"http://user:p/a?s#s@127.0.0.1:9/x?q#f", "http://user:******@127.0.0.1:9/x?q#f"},
      {"http//user:secret6@127.0.0.1:9/", "http//user:******@127.0.0.1:9/"},
      {"http:user:pw@host", "http:******@host"},
      {"user:pw@smtp.example.com", "user:******@smtp.example.com"},
      {"http://host:99999/a@b", "http://host:******@b"},
      // A password that begins with "/", or with digits and then "/", "?" or
      // "#", ends the authority early: libcurl reads a host, a port and a
      // path, and the mask still runs to the "@".
      {"https://user:/secret1@127.0.0.1:9/", "https://user:******@127.0.0.1:9/"},
      {"https://user:12/secret2@127.0.0.1:9/", "https://user:******@127.0.0.1:9/"},
      {"http://user:12?s#ecret@127.0.0.1:9/x", "http://user:******@127.0.0.1:9/x"},
      {"user:/secret3@127.0.0.1:9/", "user:******@127.0.0.1:9/"},
      {"user:12/secret4@127.0.0.1:9/", "user:******@127.0.0.1:9/"},
      {"//user:/secret5@127.0.0.1:9/", "//user:******@127.0.0.1:9/"},
      // A word, ":" and one "/" may be a scheme with a slip or a user name
      // with a password that begins with "/": masked from the first ":".
      {"user:/secret5:x@127.0.0.1:9/", "user:******@127.0.0.1:9/"},
      {"http:/user:secret5@127.0.0.1:9/", "http:******@127.0.0.1:9/"},
      // A "/", "?" or "#" in the user name ends the authority there.
      {"https://us/er:secret6@127.0.0.1:9/", "https://us/er:******@127.0.0.1:9/"},
      {"https://us?er:secret7@127.0.0.1:9/x", "https://us?er:******@127.0.0.1:9/x"},
      {"https://us#er:secret8@127.0.0.1:9/", "https://us#er:******@127.0.0.1:9/"},
      {"https://us/er:/secret9@127.0.0.1:9/", "https://us/er:******@127.0.0.1:9/"},
      // The same shape: an address in the query, with its own password.
      {"http://host/?next=http://u:p@other/", "http://host/?next=http:******@other/"},
      {"http://host:80/a@b:c", "http://host:******@b:c"},
      // No password: the address stays whole.
      {"http://user@host:80/x", "http://user@host:80/x"},
      {"http://127.0.0.1:1/x", "http://127.0.0.1:1/x"},
      {"", ""},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_for_text(c.url), c.shown) << c.url;
  // A NUL ends what libcurl reads: the text after it counts all the same.
  using namespace std::string_view_literals;
  EXPECT_EQ(url_for_text("http://h/\0u:pw@x"sv), "http://h/\0u:******@x"sv);

  HttpAnswer answer;
  answer.status = 401;
  answer.reason = "Unauthorized";
  answer.url = "http://user:S3cr3t@h/x";
  try {
    raise_for_status(answer);
    FAIL();
  } catch (const HttpStatusError& error) {
    EXPECT_STREQ(error.what(), "401 Client Error: Unauthorized for url: http://user:******@h/x");
  }
}

// libcurl reads "user:" of "https://user:/pw@host" as a host with an empty
// port and would send the password in the path to that host.
TEST(HttpRequest, AnEmptyPortBeforeAnAtIsRefused) {
  for (const char* url : {"http://127.0.0.1:/S3cr3t@127.0.0.1:9/", "https://user:/S3cr3t@127.0.0.1:9/x",
                          "http://user:?S3cr3t@127.0.0.1:9/", "http://[::1]:/S3cr3t@127.0.0.1:9/"}) {
    HttpRequest request;
    request.url = url;
    try {
      perform(request, nullptr);
      ADD_FAILURE() << url;
    } catch (const HttpRequestError& error) {
      const std::string text = error.what();
      EXPECT_TRUE(text.starts_with("Invalid URL '")) << text;
      EXPECT_EQ(text.find("S3cr3t"), std::string::npos) << text;
    }
  }
  // A port, or no ":" at all, is an address like any other.
  for (const char* url : {"http://127.0.0.1:9/@user", "http://host/a:@b", "http://user@127.0.0.1:/"})
    EXPECT_FALSE(empty_port_before_at(url)) << url;
}

// Addresses and header fields are refused before anything is sent.
TEST(HttpRequest, RefusedBeforeSending) {
  struct Case {
    const char* name;
    HttpRequest request;
  };
  auto with = [](std::string url, Pairs headers = {}, Pairs cookies = {}) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.cookies = std::move(cookies);
    return request;
  };
  const Case cases[] = {
      {"no scheme", with("127.0.0.1:1/x")},
      {"ftp", with("ftp://127.0.0.1:1/x")},
      {"file", with("file:///etc/passwd")},
      {"line break in the address", with("http://127.0.0.1:1/a\r\nX: y")},
      {"header value", with("http://127.0.0.1:1/", {{"X", "a\r\nY: b"}})},
      {"header name", with("http://127.0.0.1:1/", {{"X: y", "a"}})},
      {"cookie value", with("http://127.0.0.1:1/", {}, {{"a", "b\nc"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(perform(c.request, nullptr), HttpRequestError);
  }
}

// A server that takes the connection and never answers: the time-out ends
// the wait, and so does an interrupt when there is no time-out.
TEST(HttpRequest, ASilentServer) {
  core::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  request.timeout = 0.2;
  EXPECT_THROW(perform(request, nullptr), HttpTimeout);
  request.timeout.reset();
  int checks = 0;
  core::InterruptCheck stop_soon = [&] {
    if (++checks == 5) throw core::Interrupted();
  };
  EXPECT_THROW(perform(request, stop_soon), core::Interrupted);
}

TEST(HttpRequest, MediaTypes) {
  EXPECT_EQ(guess_media_type("/a/b/report.txt"), "text/plain");
  EXPECT_EQ(guess_media_type("report.PDF"), "application/pdf");
  EXPECT_EQ(guess_media_type("noext"), "application/octet-stream");
  EXPECT_EQ(guess_media_type(".profile"), "application/octet-stream");
  EXPECT_EQ(guess_media_type("x.unknown-extension"), "application/octet-stream");
}

TEST(HttpRequest, UploadsOpenEveryPathOrNameTheFirstBadOne) {
  testing::TempFolder folder;
  testing::write_file(folder / "a.txt", "abc");
  UploadField good{"f", UploadField::Kind::paths, {folder / "a.txt", "", folder / "a.txt"}};
  auto uploads = open_uploads({good, UploadField{"n", UploadField::Kind::nothing, {}}});
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].file_name, "a.txt");
  EXPECT_EQ(uploads[0].media_type, "text/plain");
  EXPECT_EQ(uploads[0].size, 3);
  EXPECT_TRUE(uploads[1].fd);

  UploadField missing{"g", UploadField::Kind::paths, {folder / "missing"}};
  try {
    open_uploads({good, missing});
    FAIL();
  } catch (const UploadFileError& error) {
    EXPECT_EQ(std::string(error.what()), "文件不存在或不可访问: " + (folder / "missing"));
  }
  UploadField a_folder{"g", UploadField::Kind::paths, {folder.path()}};
  EXPECT_THROW(open_uploads({a_folder}), UploadFileError);
  EXPECT_THROW(open_uploads({}), core::InvalidArgument);
  EXPECT_THROW(open_uploads({UploadField{"e", UploadField::Kind::paths, {"", ""}}}), core::InvalidArgument);
}

}  // namespace
}  // namespace qv::net
