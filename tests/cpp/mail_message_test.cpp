#include "net/mail_message.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace qv::net {
namespace {

TEST(MailMessage, Base64Lines) {
  EXPECT_EQ(base64_lines(""), "");
  EXPECT_EQ(base64_lines("f"), "Zg==\r\n");
  EXPECT_EQ(base64_lines("fo"), "Zm8=\r\n");
  EXPECT_EQ(base64_lines("foo"), "Zm9v\r\n");
  std::string long_text(100, 'a');
  std::string lines = base64_lines(long_text);
  EXPECT_EQ(lines.find("\r\n"), 76u);
  EXPECT_EQ(lines.size(), 136u + 4u);
}

TEST(MailMessage, SubjectsAreEncodedWordsThatNeverCutACharacter) {
  EXPECT_EQ(encoded_subject(""), "");
  EXPECT_EQ(encoded_subject("Hi"), "=?utf-8?b?SGk=?=");
  std::string subject;
  for (int i = 0; i < 40; ++i) subject += "报";  // 3 bytes each
  std::string encoded = encoded_subject(subject);
  size_t words = 0;
  for (size_t at = 0; (at = encoded.find("=?utf-8?b?", at)) != std::string::npos; ++at) ++words;
  EXPECT_EQ(words, 3u);  // 45 bytes (15 characters) per word at most
  for (size_t start = 0, end; start < encoded.size(); start = end + 3) {
    end = encoded.find("\r\n ", start);
    if (end == std::string::npos) end = encoded.size();
    EXPECT_LE(end - start, 75u);
  }
}

TEST(MailMessage, AttachmentNames) {
  EXPECT_EQ(attachment_disposition("report.pdf"), "attachment; filename=\"report.pdf\"");
  EXPECT_EQ(attachment_disposition("a \"b\" \\c"), "attachment; filename=\"a \\\"b\\\" \\\\c\"");
  EXPECT_EQ(attachment_disposition("报.txt"), "attachment; filename*=utf-8''%E6%8A%A5.txt");
  EXPECT_EQ(attachment_disposition("a\r\nb"), "attachment; filename*=utf-8''a%0D%0Ab");
}

TEST(MailMessage, HeaderFieldsWithLineBreaksAreRefused) {
  MailMessage good{"s@x", "subject", "<p/>", {"a@x", "b@x"}, {}, {}};
  EXPECT_NO_THROW(check_header_fields(good));
  for (int field = 0; field < 4; ++field) {
    MailMessage bad = good;
    if (field == 0) bad.sender += "\nBcc: y";
    if (field == 1) bad.subject += "\r\nBcc: y";
    if (field == 2) bad.to.push_back("c@x\r\n");
    if (field == 3) bad.cc.push_back("\nd@x");
    EXPECT_THROW(check_header_fields(bad), core::InvalidArgument) << field;
  }
}

TEST(MailMessage, ASinglePartMessage) {
  MailMessage message{"s@x", "T", "<b>", {"a@x", "b@x"}, {}, {}};
  EXPECT_EQ(single_part_message(message),
            "Content-Type: text/html; charset=\"utf-8\"\r\nMIME-Version: 1.0\r\n"
            "Content-Transfer-Encoding: base64\r\nFrom: s@x\r\nTo: a@x,b@x\r\nCc: \r\n"
            "Subject: =?utf-8?b?VA==?=\r\n\r\nPGI+\r\n");
}

}  // namespace
}  // namespace qv::net
