/*
 * Sends one mail over SMTP with libcurl. send_mail validates the header fields, recipients and
 * server, and loads the attachments into memory, all before the transfer starts. Without
 * attachments the finished text of single_part_message is fed to libcurl through read_message;
 * with them libcurl gets the header lines and a MIME tree and encodes the parts itself. Either way
 * run_transfer does the sending, and a failed outcome becomes a core::Error.
 */
#include "net/smtp_mail.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "core/errors.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"
#include "files/os_error.hpp"
#include "files/path_rules.hpp"
#include "net/curl_transfer.hpp"
#include "net/url_text.hpp"

namespace qv::net {
namespace {

struct Attachment {
  std::string name;
  std::string data;
};

Attachment read_attachment(const std::string& path) {
  files::require_no_nul(path);
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw files::os_error(errno, path);
  auto data = core::read_all(fd.get());
  // A failed read that left errno at 0 is reported as EIO, so the error does not carry the code
  // for success.
  if (!data) throw files::os_error(errno ? errno : EIO, path);
  return Attachment{files::base_name(path), std::move(*data)};
}

// The host goes into an address: nothing that would end or extend it.
std::string server_url(const MailServer& server) {
  if (server.host.empty() || server.host.find_first_of("/\\@?#[] \t\r\n") != std::string::npos ||
      server.host.find('\0') != std::string::npos)
    throw core::InvalidArgument("not an SMTP server name: '" + url_for_text(server.host) + "'");
  if (server.port < 1 || server.port > 65535)
    throw core::InvalidArgument("not an SMTP port: " + std::to_string(server.port));
  std::string host = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
  return (server.ssl ? "smtps://" : "smtp://") + host + ":" + std::to_string(server.port);
}

// Reading position in a text owned elsewhere; the text must stay alive and unchanged until the
// transfer ends.
struct Upload {
  const std::string* text;
  size_t offset = 0;
};

// Hands out the next piece and returns 0 at the end, which libcurl takes as the end of the
// message: 100 bytes through a 64-byte buffer go as 64, 36, 0.
size_t read_message(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  size_t n = std::min(size * count, upload->text->size() - upload->offset);
  std::memcpy(buffer, upload->text->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// Turns a refused build step into an exception, so that a mail missing a part or a header is not
// sent.
void mime_check(CURLcode rc) {
  if (rc != CURLE_OK) throw core::Error(std::string("SMTP: cannot build the message: ") + curl_easy_strerror(rc));
}

curl_mimepart* new_part(curl_mime* mime) {
  curl_mimepart* part = curl_mime_addpart(mime);
  if (!part) throw core::Error("SMTP: out of memory for the message");
  return part;
}

}  // namespace

void send_mail(const MailServer& server, const MailMessage& message, const core::InterruptCheck& check) {
  check_header_fields(message);
  // Without a recipient libcurl asks the server for its help text instead
  // of sending, prints the answer and reports success.
  if (message.to.empty() && message.cc.empty())
    throw core::Error("SMTP: the mail names no recipient, so nothing was sent");
  const std::string url = server_url(server);
  std::vector<Attachment> attachments;
  // Read before any connection is made, so an unreadable file fails without a mail going out.
  for (const std::string& path : message.attachments) attachments.push_back(read_attachment(path));

  CurlEasy easy = new_curl_easy();
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Plain SMTP goes on only once STARTTLS has secured it: the login is
  // always sent, and never in the clear.
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  verify_peers(c);
  curl_easy_setopt(c, CURLOPT_USERNAME, server.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, message.sender.c_str());
  // These addresses form the envelope, which decides the delivery; the To and Cc header lines are
  // only text. libcurl keeps the list's pointer without copying it, so it has to outlive
  // run_transfer.
  CurlList recipients;
  for (const auto& address : message.to) append_line(recipients, address);
  for (const auto& address : message.cc) append_line(recipients, address);
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  // Like a sendmail call: the message goes out when at least one recipient
  // is taken.
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);

  std::string whole;
  // Points at whole while it is still empty; the text is filled in below, before libcurl first
  // calls read_message.
  Upload upload{&whole};
  CurlList headers;
  CurlMime mime;
  if (attachments.empty()) {
    whole = single_part_message(message);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(whole.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, read_message);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  } else {
    for (const std::string& line : address_headers(message)) append_line(headers, line);
    // These become the headers of the whole message; libcurl adds the multipart Content-Type with
    // its boundary. The list is not copied either, hence its declaration outside this branch.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    mime.reset(curl_mime_init(c));
    if (!mime) throw core::Error("SMTP: out of memory for the message");
    curl_mimepart* html = new_part(mime.get());
    // curl_mime_data copies the bytes, and the explicit length lets NUL bytes through.
    mime_check(curl_mime_data(html, message.html.data(), message.html.size()));
    mime_check(curl_mime_type(html, "text/html; charset=\"utf-8\""));
    // libcurl encodes while sending, so the part holds raw data; passing it through base64_lines
    // as well would encode it twice.
    mime_check(curl_mime_encoder(html, "base64"));
    for (const Attachment& attachment : attachments) {
      curl_mimepart* part = new_part(mime.get());
      mime_check(curl_mime_data(part, attachment.data.data(), attachment.data.size()));
      mime_check(curl_mime_type(part, "application/octet-stream"));
      mime_check(curl_mime_encoder(part, "base64"));
      CurlList part_headers;
      append_line(part_headers, "Content-Disposition: " + attachment_disposition(attachment.name));
      // The 1 hands the list over to the part. The release follows only after success, so that a
      // refused call still leaves the list to CurlList to free, and an accepted one is not freed
      // twice.
      mime_check(curl_mime_headers(part, part_headers.get(), 1));
      (void)part_headers.release();  // the part owns it now
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  }

  TransferOutcome outcome = run_transfer(c, server.timeout, check);
  if (outcome.code == CURLE_OK) return;
  // The two failures with a clearer message of their own are tested before the general text from
  // libcurl.
  if (outcome.timed_out) throw core::Error("SMTP: " + url_for_text(server.host) + ": timed out");
  if (outcome.code == CURLE_USE_SSL_FAILED)
    throw core::Error("SMTP: " + url_for_text(server.host) + " offers no STARTTLS: the login is not sent in the clear");
  std::string text = "SMTP: " + std::string(curl_easy_strerror(outcome.code));
  if (!outcome.detail.empty()) text += ": " + outcome.detail;
  throw core::Error(text);
}

}  // namespace qv::net
