#pragma once
// Mail submission over SMTP: SSL from the first byte, or plain with a
// STARTTLS upgrade; the login never travels in the clear.
#include <optional>
#include <string>

#include "core/interrupt.hpp"
#include "net/mail_message.hpp"

namespace qv::net {

struct MailServer {
  std::string host;
  int port = 465;
  bool ssl = true;
  std::string user;
  std::string password;
  std::optional<double> timeout;  // seconds of silence allowed; none: no limit
};

// Reads every attachment, then connects, logs in, sends and quits.
// core::InvalidArgument for a bad host, port or header field;
// core::SystemError for an attachment that cannot be read (before any
// connection); core::Error naming the SMTP failure otherwise.
void send_mail(const MailServer& server, const MailMessage& message, const core::InterruptCheck& check);

}  // namespace qv::net
