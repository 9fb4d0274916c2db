/*
 * Builds the text of a mail: header lines, encoded subject, attachment names and base64 bodies.
 * The builders copy sender and addresses into the header lines as they stand, so
 * check_header_fields has to run before them. single_part_message joins the pieces into one
 * complete message, while address_headers and attachment_disposition also serve a caller that
 * assembles the parts itself.
 */
#include "net/mail_message.hpp"

#include <algorithm>
#include <string_view>

#include "core/errors.hpp"
#include "net/percent_encoding.hpp"

namespace qv::net {
namespace {

// Three bytes become four characters, and "=" fills up a short last group: "Man" gives "TWFu",
// "Ma" gives "TWE=", "M" gives "TQ==".
std::string base64(const std::string& data) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for data shorter than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  if (i < data.size()) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < data.size() ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool has_line_break(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out;
}

}  // namespace

void check_header_fields(const MailMessage& message) {
  auto refuse = [](const std::string& what) {
    throw core::InvalidArgument("the mail's " + what + " holds a line break");
  };
  if (has_line_break(message.sender)) refuse("sender");
  if (has_line_break(message.subject)) refuse("title");
  for (const auto& address : message.to)
    if (has_line_break(address)) refuse("recipient address");
  for (const auto& address : message.cc)
    if (has_line_break(address)) refuse("copy recipient address");
}

std::string base64_lines(const std::string& data) {
  std::string encoded = base64(data);
  std::string out;
  // 76 is a multiple of four, so each full line holds whole groups, 57 bytes of data. Empty data
  // gives no line at all.
  for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
  return out;
}

std::string encoded_subject(const std::string& subject) {
  // Encoded words stay within 75 characters: at most 45 bytes of text each,
  // never cutting a UTF-8 sequence.
  std::string out;
  size_t start = 0;
  while (start < subject.size()) {
    // 45 bytes make 60 base64 characters, 72 with the 12 of the frame. The cut then moves back off
    // continuation bytes: a three-byte character starting at offset 44 goes whole into the next
    // word. The bound start + 1 keeps the loop advancing even on malformed text.
    size_t end = std::min(subject.size(), start + 45);
    while (end < subject.size() && end > start + 1 && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?b?" + base64(subject.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

std::string attachment_disposition(const std::string& name) {
  // An empty name, a control character or a byte outside ASCII leads to the percent-encoded form,
  // so a line break in a name becomes %0D or %0A.
  bool plain = !name.empty();
  for (unsigned char c : name)
    if (c < 0x20 || c > 0x7e) plain = false;
  if (plain) {
    std::string quoted;
    for (char c : name) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return "attachment; filename=\"" + quoted + "\"";
  }
  // "é.txt" in UTF-8 becomes utf-8''%C3%A9.txt.
  std::string encoded;
  percent_encode(encoded, name, "!#$&+-.^_`|~");
  return "attachment; filename*=utf-8''" + encoded;
}

std::vector<std::string> address_headers(const MailMessage& message) {
  return {"From: " + message.sender, "To: " + join(message.to), "Cc: " + join(message.cc),
          "Subject: " + encoded_subject(message.subject)};
}

std::string single_part_message(const MailMessage& message) {
  std::string out =
      "Content-Type: text/html; charset=\"utf-8\"\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Transfer-Encoding: base64\r\n";
  for (const std::string& line : address_headers(message)) out += line + "\r\n";
  // The empty line ends the headers; whatever follows it is body.
  out += "\r\n" + base64_lines(message.html);
  return out;
}

}  // namespace qv::net
