#pragma once
// The pieces of a mail message as they travel: encoded subject, base64
// bodies, attachment names, header fields checked for line breaks.
#include <string>
#include <vector>

namespace qv::net {

struct MailMessage {
  std::string sender;
  std::string subject;
  std::string html;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> attachments;  // paths
};

// core::InvalidArgument when the sender, a recipient or the subject holds a
// line break: it would start header lines of the caller's choosing.
void check_header_fields(const MailMessage& message);

// Base64 in lines of 76 characters, each ended by CRLF.
std::string base64_lines(const std::string& data);

// The subject as UTF-8 encoded words, folded; empty for an empty subject.
std::string encoded_subject(const std::string& subject);

// The Content-Disposition value of an attachment named `name`: quoted
// when it is plain printable ASCII, else in the RFC 2231 form.
std::string attachment_disposition(const std::string& name);

// The From, To, Cc and Subject header lines (without line ends).
std::vector<std::string> address_headers(const MailMessage& message);

// The whole message when it has no attachments: the HTML part alone.
std::string single_part_message(const MailMessage& message);

}  // namespace qv::net
