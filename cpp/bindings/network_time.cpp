// The network time.
#include <pybind11/stl.h>

#include "bindings/bindings.hpp"
#include "net/network_date.hpp"

namespace qv::bindings {

// Both functions give epoch seconds; only the first uses the network, so only it releases the GIL.
void register_network_time(py::module_& m) {
  m.def(
      "network_time",
      [](const std::string& probe_host, int probe_port, const std::vector<std::string>& servers,
         const std::string& ca_file) -> std::optional<std::int64_t> {
        // Made before the release, while the GIL is still held.
        auto check = python_interrupt_check();
        py::gil_scoped_release release;
        // The optional turns into an int or None after the lambda has returned and the GIL is
        // back.
        return net::network_time(probe_host, probe_port, servers, ca_file, check);
      },
      py::arg("probe_host"), py::arg("probe_port"), py::arg("servers"), py::arg("ca_file") = "",
      "Epoch seconds from the first server's Date header (status 200), or None when "
      "the probe cannot connect or no server tells the time.");

  m.def(
      "parse_http_date", [](const std::string& text) { return net::parse_http_date(text); }, py::arg("text"),
      "An HTTP date (GMT) as epoch seconds.");
}

}  // namespace qv::bindings
