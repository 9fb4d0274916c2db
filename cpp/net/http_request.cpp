#include "net/http_request.hpp"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "core/errors.hpp"
#include "net/curl_transfer.hpp"
#include "net/http_errors.hpp"
#include "net/percent_encoding.hpp"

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

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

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
    throw HttpRequestError("Invalid URL '" + request.url + "': No scheme supplied (http or https)");
  const std::string quoted = quote_unsafe(request.url);
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, quoted.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK)
    throw HttpRequestError("Invalid URL '" + request.url + "': " + curl_url_strerror(rc));
  CurlText scheme;
  curl_url_get(url.get(), CURLUPART_SCHEME, &scheme.text, 0);
  std::string name = scheme.text ? lower(scheme.text) : "";
  if (name != "http" && name != "https")
    throw HttpRequestError("No connection adapters were found for '" + request.url + "' (http and https only)");
  for (const std::string& query : request.queries)
    if (!query.empty() && curl_url_set(url.get(), CURLUPART_QUERY, query.c_str(), CURLU_APPENDQUERY) != CURLUE_OK)
      throw HttpRequestError("Invalid URL '" + request.url + "': the query cannot be added");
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
  return {lower(url_part(url, CURLUPART_SCHEME)), lower(url_part(url, CURLUPART_HOST)),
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
    if (header.first.size() == name.size() && strncasecmp(header.first.c_str(), name.data(), name.size()) == 0)
      return true;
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

struct UploadReader {
  int fd = -1;
  curl_off_t offset = 0;
};

size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* reader = static_cast<UploadReader*>(user);
  ssize_t got = ::pread(reader->fd, buffer, size * count, reader->offset);
  if (got < 0) return CURL_READFUNC_ABORT;
  reader->offset += got;
  return static_cast<size_t>(got);
}

int seek_upload(void* user, curl_off_t offset, int origin) {
  if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  static_cast<UploadReader*>(user)->offset = offset;
  return CURL_SEEKFUNC_OK;
}

void mime_check(CURLcode rc) {
  if (rc != CURLE_OK) throw HttpRequestError(std::string("cannot build the upload: ") + curl_easy_strerror(rc));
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

  CurlEasy easy = new_curl_easy();
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, hop by hop, so that what the script shares
  // with its own server never reaches another (see below).
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "qvworker");
  // Cookies that the servers of one redirect chain set travel along it (to
  // the hosts they were set for), and end with the request.
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
  verify_peers(c);

  std::string cookie_line;
  for (const auto& [name, value] : request.cookies) {
    if (!cookie_line.empty()) cookie_line += "; ";
    cookie_line += name + "=" + value;
  }

  std::vector<OpenUpload> uploads;
  std::vector<UploadReader> readers;
  CurlMime mime;
  bool sends_body = request.method == "POST";
  if (sends_body && request.multipart) {
    uploads = open_uploads(request.uploads);
    if (request.body) throw core::InvalidArgument("form data beside files must be a dictionary or a list of pairs");
    readers.reserve(uploads.size());
    mime.reset(curl_mime_init(c));
    if (!mime) throw HttpRequestError("out of memory for an upload");
    for (const auto& [name, value] : request.fields) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      if (!part) throw HttpRequestError("out of memory for an upload");
      mime_check(curl_mime_name(part, name.c_str()));
      mime_check(curl_mime_data(part, value.data(), value.size()));
    }
    for (OpenUpload& upload : uploads) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      if (!part) throw HttpRequestError("out of memory for an upload");
      mime_check(curl_mime_name(part, upload.field.c_str()));
      mime_check(curl_mime_filename(part, upload.file_name.c_str()));
      mime_check(curl_mime_type(part, upload.media_type.c_str()));
      if (upload.fd) {
        readers.push_back(UploadReader{upload.fd.get(), 0});
        mime_check(curl_mime_data_cb(part, upload.size, read_upload, seek_upload, nullptr, &readers.back()));
      } else {
        mime_check(curl_mime_data(part, "", 0));
      }
    }
  }

  HttpAnswer answer;
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);

  for (long redirects = 0;; ++redirects) {
    // The shared cookies and headers are the script's credentials for the
    // server it asked: a hop to another origin (scheme, host or port) goes
    // without them, as browsers send no credentials across origins. Only the
    // body's own type travels with the body.
    const bool own_origin = origin_of(url.get()) == first_origin;
    curl_easy_setopt(c, CURLOPT_CURLU, url.get());
    curl_easy_setopt(c, CURLOPT_COOKIE, own_origin && !cookie_line.empty() ? cookie_line.c_str() : nullptr);
    CurlList headers;
    for (const auto& [name, value] : request.headers) {
      const bool body_type = strcasecmp(name.c_str(), "Content-Type") == 0;
      if (own_origin || (sends_body && body_type)) append_line(headers, value.empty() ? name + ";" : name + ": " + value);
    }
    if (sends_body && !request.multipart && !has_header(request.headers, "Content-Type"))
      append_line(headers, request.body_type.empty() ? std::string("Content-Type:") : "Content-Type: " + request.body_type);
    // Servers that do not know "100-continue" would stall every larger body.
    if (sends_body && !has_header(request.headers, "Expect")) append_line(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (sends_body && request.multipart) {
      curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else if (sends_body) {
      // libcurl reads the body from here while the transfer runs.
      const char* data = request.body ? request.body->data() : "";
      const size_t size = request.body ? request.body->size() : 0;
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, data);
    } else {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    answer.body.clear();
    TransferOutcome outcome = run_transfer(c, request.timeout, check);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    answer.url = effective ? effective : request.url;
    if (outcome.timed_out) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", request.timeout ? *request.timeout : 0.0);
      throw HttpTimeout("Request to " + answer.url + " timed out. (timeout=" + limit + ")");
    }
    if (outcome.code != CURLE_OK) {
      std::string text = curl_easy_strerror(outcome.code);
      if (!outcome.detail.empty()) text += ": " + outcome.detail;
      throw HttpRequestError(text + " (" + answer.url + ")");
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    if (!location || answer.status < 300 || answer.status > 399) return answer;
    if (redirects == kMaxRedirects)
      throw HttpRequestError(std::string(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)) + ": Maximum (" +
                             std::to_string(kMaxRedirects) + ") redirects followed (" + answer.url + ")");
    // The method rules of browsers and libcurl: 301 and 302 turn a POST into
    // a GET, 303 turns anything into a GET; 307 and 308 keep the request.
    if (answer.status == 303 || (sends_body && (answer.status == 301 || answer.status == 302))) sends_body = false;
    // Another scheme is refused by the transfer itself, with libcurl's words.
    const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, location, CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK)
      throw HttpRequestError(std::string("Invalid redirect to '") + location + "': " + curl_url_strerror(rc));
  }
}

void raise_for_status(const HttpAnswer& answer) {
  const char* kind = nullptr;
  if (answer.status >= 400 && answer.status < 500) kind = " Client Error: ";
  if (answer.status >= 500 && answer.status < 600) kind = " Server Error: ";
  if (kind) throw HttpStatusError(std::to_string(answer.status) + kind + answer.reason + " for url: " + answer.url);
}

}  // namespace qv::net
