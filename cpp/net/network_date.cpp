/*
 * Gets the current time from the Date header of a web server. network_time first probes a host
 * with a plain TCP connection, then asks the servers in turn through fetch_date and parses the
 * first usable answer. Both waits stay interruptible: connect_one polls in short slices, and the
 * transfer calls the check from libcurl's progress callback. An exception from that callback is
 * parked in Transfer and raised again once libcurl has returned.
 */
#include "net/network_date.hpp"

#include <curl/curl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <clocale>
#include <ctime>
#include <exception>
#include <memory>
#include <string_view>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "core/unique_fd.hpp"
#include "net/curl_transfer.hpp"
#include "net/url_text.hpp"

namespace qv::net {
namespace {

bool connect_one(const addrinfo* address, const core::InterruptCheck& check) {
  // Non-blocking, so connect returns at once and the waiting happens in poll, where the check gets
  // its turn.
  core::UniqueFd fd(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                             address->ai_protocol));
  if (!fd) return false;
  if (::connect(fd.get(), address->ai_addr, address->ai_addrlen) == 0) return true;
  if (errno != EINPROGRESS) return false;
  for (;;) {
    pollfd waiting{fd.get(), POLLOUT, 0};
    int ready = ::poll(&waiting, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    // A socket turns writable when the attempt ends, whether it succeeded or failed; SO_ERROR
    // tells which.
    if (ready > 0) {
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
      return error == 0;
    }
    // Reached after 100 ms without a result or after a signal. When the check throws, the
    // descriptor closes on the way out.
    if (check) check();
  }
}

// State shared by fetch_date and its callbacks; it lives on the stack of fetch_date, which
// outlasts the transfer.
struct Transfer {
  std::string date;
  const core::InterruptCheck* check = nullptr;
  std::exception_ptr interrupted;
};

// libcurl passes one header line per call, without a terminating NUL, and aborts the transfer if
// the returned count differs from the bytes given.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Each answer of a redirect chain starts with its status line: only the
  // last answer's Date counts.
  if (line.starts_with("HTTP/")) transfer->date.clear();
  auto colon = line.find(':');
  if (colon != std::string_view::npos && colon == 4 && core::ascii_case_equal(line.substr(0, 4), "date"))
    transfer->date = std::string(trim_header_text(line.substr(colon + 1)));
  return size * count;
}

// Without a write callback libcurl would print the body to standard output.
size_t drop_body(char*, size_t size, size_t count, void*) { return size * count; }

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    if (*transfer->check) (*transfer->check)();
  } catch (...) {
    // An exception must not unwind through libcurl's C frames. The non-zero return makes
    // curl_easy_perform stop with an error.
    transfer->interrupted = std::current_exception();
    return 1;
  }
  return 0;
}

}  // namespace

bool can_connect(const std::string& host, int port, const core::InterruptCheck& check) {
  // The zeroed family is AF_UNSPEC, so IPv4 and IPv6 addresses are both tried.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  // Frees the list on every exit, including a check that throws in the loop.
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, ::freeaddrinfo);
  for (const addrinfo* address = found; address; address = address->ai_next)
    if (connect_one(address, check)) return true;
  return false;
}

DateAnswer fetch_date(const std::string& url, const std::string& ca_file, const core::InterruptCheck& check) {
  CurlEasy curl = new_curl_easy();
  Transfer transfer;
  transfer.check = &check;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 30L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 5L);
  // These two work together: less than 1 byte per second over 5 seconds ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 5L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, drop_body);
  // The progress callback runs only when this is 0; without it the check would not be called.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  CURLcode rc = curl_easy_perform(c);
  // Comes before the test of rc, because an interrupted transfer also reports an error code, which
  // would hide the caller's own exception.
  if (transfer.interrupted) std::rethrow_exception(transfer.interrupted);
  if (rc != CURLE_OK) throw core::Error("network time: " + url_for_text(url) + ": " + curl_easy_strerror(rc));
  DateAnswer answer;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.date = transfer.date;
  return answer;
}

std::int64_t parse_http_date(const std::string& text) {
  // strptime reads day and month names of the current locale: use C's.
  locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c_locale == static_cast<locale_t>(0)) throw core::Error("cannot make the C locale");
  // uselocale switches the calling thread alone, so other threads keep their locale. The previous
  // one is restored before c_locale is freed, since a locale in use must not be freed.
  locale_t previous = ::uselocale(c_locale);
  std::tm parts{};
  const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S", &parts);
  ::uselocale(previous);
  ::freelocale(c_locale);
  // strptime returns the first character it did not read, so the zone has to be exactly what is
  // left; trailing text is refused.
  std::string_view rest = end ? std::string_view(end) : std::string_view();
  if (!end || (rest != " GMT" && rest != " UTC"))
    throw core::InvalidArgument("the Date header is not an HTTP date: " + text);
  // timegm takes the fields as UTC, where mktime would apply the local zone: "Thu, 01 Jan 1970
  // 00:01:00 GMT" gives 60.
  return static_cast<std::int64_t>(::timegm(&parts));
}

std::optional<std::int64_t> network_time(const std::string& probe_host, int probe_port,
                                         const std::vector<std::string>& servers, const std::string& ca_file,
                                         const core::InterruptCheck& check) {
  if (!can_connect(probe_host, probe_port, check)) return std::nullopt;
  for (const auto& server : servers) {
    DateAnswer answer = fetch_date(server, ca_file, check);
    // Only an unsuitable answer moves on to the next server. An exception from fetch_date or the
    // parser ends the search.
    if (answer.status != 200 || answer.date.empty()) continue;
    return parse_http_date(answer.date);
  }
  return std::nullopt;
}

}  // namespace qv::net
