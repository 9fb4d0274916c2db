// Mail submission.
#include <pybind11/stl.h>

#include "bindings/bindings.hpp"
#include "net/smtp_mail.hpp"

namespace qv::bindings {

// The lambda gathers twelve flat arguments into a server and a message, then sends without the
// GIL, so other Python threads run on during a slow transfer.
void register_mail(py::module_& m) {
  m.def(
      "send_mail",
      [](const std::string& host, int port, bool ssl, const std::string& user, const std::string& password,
         std::optional<double> timeout, const std::string& sender, const std::string& subject,
         const std::string& html, const std::vector<std::string>& to, const std::vector<std::string>& cc,
         const std::vector<std::string>& attachments) {
        net::MailServer server{host, port, ssl, user, password, timeout};
        // Filled by position: `to` and `cc` have the same type, so swapping them would compile and
        // still send.
        net::MailMessage message{sender, subject, html, to, cc, attachments};
        // The check is made while the GIL is held; only its use falls into the released part.
        auto check = python_interrupt_check();
        py::gil_scoped_release release;
        net::send_mail(server, message, check);
      },
      py::arg("host"), py::arg("port"), py::arg("ssl"), py::arg("user"), py::arg("password"), py::arg("timeout"),
      py::arg("sender"), py::arg("subject"), py::arg("html"), py::arg("to"), py::arg("cc"), py::arg("attachments"),
      "Sends one HTML mail with attachments: SSL from the first byte, or plain SMTP upgraded with STARTTLS; "
      "`timeout` None waits without limit.");
}

}  // namespace qv::bindings
