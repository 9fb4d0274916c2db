#include "net/http_request.hpp"

#include <memory>
#include <optional>
#include <string_view>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "core/number_text.hpp"
#include "net/curl_transfer.hpp"
#include "net/form_body.hpp"
#include "net/http_errors.hpp"
#include "net/percent_encoding.hpp"
#include "net/url_text.hpp"

namespace qv::net {
namespace {

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, UrlCleanup>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

// Blanks, non-ASCII bytes and the other characters an address may not hold
// as they are travel percent-encoded, as browsers send them; control
// characters stay and make the address invalid.
std::string quote_unsafe(const std::string& url) {
  std::string out;
  for (unsigned char c : url) {
    if (c >= 0x80 || std::string_view(" \"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos)
      percent_encode(out, std::string_view(reinterpret_cast<const char*>(&c), 1), "");
    else
      out += static_cast<char>(c);
  }
  return out;
}

// Only http and https, and only an address that names its scheme: libcurl
// would otherwise guess one, and other schemes reach files or other servers.
CurlUrl checked_url(const HttpRequest& request) {
  CurlUrl url(curl_url());
  if (!url) throw HttpRequestError("out of memory for an address");
  if (request.url.find("://") == std::string::npos)
    throw HttpRequestError("Invalid URL '" + url_for_text(request.url) + "': No scheme supplied (http or https)");
  // libcurl would send it to the host before the ":", the password in the
  // path: to a host the script never named, and where it logs what it gets.
  if (empty_port_before_at(request.url))
    throw HttpRequestError("Invalid URL '" + url_for_text(request.url) +
                           "': the address names no port after its \":\" and holds an \"@\" further on; "
                           "write a \"/\", \"?\" or \"#\" in a password as %2F, %3F or %23");
  const std::string quoted = quote_unsafe(request.url);
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, quoted.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK)
    throw HttpRequestError("Invalid URL '" + url_for_text(request.url) + "': " + curl_url_strerror(rc));
  CurlText scheme;
  curl_url_get(url.get(), CURLUPART_SCHEME, &scheme.text, 0);
  std::string name = scheme.text ? core::ascii_lower(scheme.text) : "";
  if (name != "http" && name != "https")
    throw HttpRequestError("No connection adapters were found for '" + url_for_text(request.url) +
                           "' (http and https only)");
  for (const std::string& query : request.queries)
    if (!query.empty() && curl_url_set(url.get(), CURLUPART_QUERY, query.c_str(), CURLU_APPENDQUERY) != CURLUE_OK)
      throw HttpRequestError("Invalid URL '" + url_for_text(request.url) + "': the query cannot be added");
  return url;
}

constexpr long kMaxRedirects = 30;

// Where an address leads, as far as credentials go: scheme, host and port.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  CurlText text;
  if (curl_url_get(url, part, &text.text, flags) != CURLUE_OK || !text.text) return {};
  return text.text;
}

Origin origin_of(CURLU* url) {
  return {core::ascii_lower(url_part(url, CURLUPART_SCHEME)), core::ascii_lower(url_part(url, CURLUPART_HOST)),
          url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A line break would end the header (or cookie) early and start one the
// caller never wrote.
void check_pairs(const Pairs& pairs, const char* what) {
  for (const auto& [name, value] : pairs) {
    if (name.empty() || has_line_break(name) || name.find_first_of(": \t") != std::string::npos)
      throw HttpRequestError(std::string("Invalid ") + what + " name: '" + name + "'");
    if (has_line_break(value))
      throw HttpRequestError(std::string("Invalid ") + what + " value for '" + name +
                             "': it holds a line break");
  }
}

bool has_header(const Pairs& headers, std::string_view name) {
  for (const auto& header : headers)
    if (core::ascii_case_equal(header.first, name)) return true;
  return false;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<HttpAnswer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // Every answer of a redirect chain starts here: only the last one counts.
    answer->headers.clear();
    answer->reason.clear();
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second != std::string_view::npos) {
      answer->reason = std::string(trim_header_text(line.substr(second + 1)));
    }
    return size * count;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0)
    answer->headers.emplace_back(std::string(trim_header_text(line.substr(0, colon))),
                                 std::string(trim_header_text(line.substr(colon + 1))));
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<HttpAnswer*>(user)->body.append(data, size * count);
  return size * count;
}

size_t read_form(char* buffer, size_t size, size_t count, void* user) {
  const std::int64_t got = static_cast<FormBody*>(user)->read(buffer, static_cast<std::int64_t>(size * count));
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

int seek_form(void* user, curl_off_t offset, int origin) {
  if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
  static_cast<FormBody*>(user)->rewind();
  return CURL_SEEKFUNC_OK;
}

struct ShareCleanup {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using CurlShare = std::unique_ptr<CURLSH, ShareCleanup>;

// What the hops of one request have in common: the cookies that the servers
// of the chain set (sent on to the hosts they were set for, and ended with
// the request), names already looked up, TLS sessions to resume.
CurlShare new_hop_share() {
  CurlShare share(curl_share_init());
  if (!share) throw HttpRequestError("out of memory for a request");
  for (curl_lock_data data : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
    if (curl_share_setopt(share.get(), CURLSHOPT_SHARE, data) != CURLSHE_OK)
      throw HttpRequestError("cannot set up a request");
  return share;
}

// A handle for one hop: http and https only, redirects left to the caller
// (so that what the script shares with its own server never reaches
// another), content codings undone, the answer's headers and body into
// `answer`.
CurlEasy new_hop(CURLSH* share, HttpAnswer& answer) {
  CurlEasy easy = new_curl_easy();
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_SHARE, share);
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "qvworker");
  verify_peers(c);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  return easy;
}

}  // namespace

std::string form_encode(const Pairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    percent_encode(out, name, "-_.~", true);
    out += '=';
    percent_encode(out, value, "-_.~", true);
  }
  return out;
}

HttpAnswer perform(const HttpRequest& request, const core::InterruptCheck& check) {
  CurlUrl url = checked_url(request);
  check_pairs(request.headers, "header");
  check_pairs(request.cookies, "cookie");
  const Origin first_origin = origin_of(url.get());

  std::string cookie_line;
  for (const auto& [name, value] : request.cookies) {
    if (!cookie_line.empty()) cookie_line += "; ";
    cookie_line += name + "=" + value;
  }

  bool sends_body = request.method == "POST";
  std::vector<OpenUpload> uploads;
  std::optional<FormBody> form;
  if (sends_body && request.multipart) {
    uploads = open_uploads(request.uploads);
    if (request.body) throw core::InvalidArgument("form data beside files must be a dictionary or a list of pairs");
    form.emplace(request.fields, uploads);
  }

  HttpAnswer answer;
  const CurlShare share = new_hop_share();
  for (long redirects = 0;; ++redirects) {
    // Every hop runs on a handle of its own: libcurl 7.88 frees a handle's
    // store of received headers when a transfer ends and still points into
    // it in the next one, where an answer whose first header line is folded
    // reads (and writes) the freed memory.
    CurlList headers;  // outlives the handle that sends it
    CurlEasy easy = new_hop(share.get(), answer);
    CURL* c = easy.get();

    // The shared cookies and headers are the script's credentials for the
    // server it asked: a hop to another origin (scheme, host or port) goes
    // without them, as browsers send no credentials across origins. Only the
    // body's own type travels with the body.
    const bool own_origin = origin_of(url.get()) == first_origin;
    curl_easy_setopt(c, CURLOPT_CURLU, url.get());
    if (own_origin && !cookie_line.empty()) curl_easy_setopt(c, CURLOPT_COOKIE, cookie_line.c_str());
    std::string form_type = "multipart/form-data";
    for (const auto& [name, value] : request.headers) {
      const bool body_type = core::ascii_case_equal(name, "Content-Type");
      // A form's type names its boundary: the script's type is only its start.
      if (body_type && sends_body && form) {
        if (!value.empty()) form_type = value;
      } else if (own_origin || (sends_body && body_type)) append_line(headers, value.empty() ? name + ";" : name + ": " + value);
    }
    if (sends_body && form) append_line(headers, "Content-Type: " + form_type + "; boundary=" + form->boundary());
    if (sends_body && !form && !has_header(request.headers, "Content-Type"))
      append_line(headers, request.body_type.empty() ? std::string("Content-Type:") : "Content-Type: " + request.body_type);
    // Servers that do not know "100-continue" would stall every larger body.
    if (sends_body && !has_header(request.headers, "Expect")) append_line(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (sends_body && form) {
      form->rewind();
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
      curl_easy_setopt(c, CURLOPT_READFUNCTION, read_form);
      curl_easy_setopt(c, CURLOPT_READDATA, &*form);
      curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, seek_form);
      curl_easy_setopt(c, CURLOPT_SEEKDATA, &*form);
    } else if (sends_body) {
      // libcurl reads the body from here while the transfer runs.
      const char* data = request.body ? request.body->data() : "";
      const size_t size = request.body ? request.body->size() : 0;
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, data);
    }

    answer.body.clear();
    TransferOutcome outcome = run_transfer(c, request.timeout, check);
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    answer.url = effective ? effective : request.url;
    if (outcome.timed_out) {
      throw HttpTimeout("Request to " + url_for_text(answer.url) + " timed out. (timeout=" +
                        core::short_number_text(request.timeout ? *request.timeout : 0.0) + ")");
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (outcome.code == CURLE_BAD_FUNCTION_ARGUMENT && answer.status != 0) {
      // Once the answer has begun, libcurl gives these words to a header
      // line it cannot store: one folded onto no header before it. The
      // server's fault, not ours.
      outcome.code = CURLE_WEIRD_SERVER_REPLY;
      outcome.detail = "Folded header line with no header before it";
    }
    if (outcome.code != CURLE_OK) {
      std::string text = curl_easy_strerror(outcome.code);
      if (!outcome.detail.empty()) text += ": " + outcome.detail;
      // Which hop: its address, and after how many redirects.
      const std::string hop = redirects ? ", redirect " + std::to_string(redirects) : "";
      throw HttpRequestError(text + " (" + url_for_text(answer.url) + hop + ")");
    }
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    if (!location || answer.status < 300 || answer.status > 399) return answer;
    if (redirects == kMaxRedirects)
      throw HttpRequestError(std::string(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)) + ": Maximum (" +
                             std::to_string(kMaxRedirects) + ") redirects followed (" + url_for_text(answer.url) + ")");
    // The method rules of browsers and libcurl: 301 and 302 turn a POST into
    // a GET, 303 turns anything into a GET; 307 and 308 keep the request.
    if (answer.status == 303 || (sends_body && (answer.status == 301 || answer.status == 302))) sends_body = false;
    // Another scheme is refused by the transfer itself, with libcurl's words.
    const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, location, CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK)
      throw HttpRequestError("Invalid redirect to '" + url_for_text(location) + "': " + curl_url_strerror(rc));
  }
}

void raise_for_status(const HttpAnswer& answer) {
  const char* kind = nullptr;
  if (answer.status >= 400 && answer.status < 500) kind = " Client Error: ";
  if (answer.status >= 500 && answer.status < 600) kind = " Server Error: ";
  if (kind)
    throw HttpStatusError(std::to_string(answer.status) + kind + answer.reason + " for url: " + url_for_text(answer.url));
}

}  // namespace qv::net
