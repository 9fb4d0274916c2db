// Which browser and host processes the browser commands end, and ending them.
#include <pybind11/stl.h>

#include "bindings/bindings.hpp"
#include "bindings/fs_text.hpp"
#include "core/errors.hpp"
#include "web/browser_processes.hpp"

namespace qv::bindings {
namespace {

// Tells whether processes of a browser link run, and ends them. Both bound functions check the
// part name, copy the Python dict into a web::LinkBrowser, release the GIL, and let select take a
// fresh snapshot to pick from. The dict must be read before the release, since it needs the GIL; a
// missing key raises there, before any process is looked at.
web::LinkBrowser link_of(const py::dict& link) {
  web::LinkBrowser result;
  result.image_name = fs_encode(link["image_name"]);
  result.user_data = fs_encode(link["user_data"]);
  result.started_pid = link["started_pid"].cast<int>();
  result.host_image = fs_encode(link["host_image"]);
  for (auto name : link["browser_images"]) result.browser_images.push_back(fs_encode(name));
  return result;
}

// Every part but "browser" picks the hosts, so callers run check_part first.
std::vector<system::ProcessInfo> select(const std::string& part, const web::LinkBrowser& link) {
  const auto snapshot = web::take_snapshot(link);
  if (part == "browser") return web::link_browsers(snapshot, link);
  return web::link_hosts(snapshot, link);
}

void check_part(const std::string& part) {
  if (part != "browser" && part != "host") throw core::InvalidArgument("part must be \"browser\" or \"host\"");
}

}  // namespace

void register_browser_processes(py::module_& m) {
  m.def(
      "link_processes_run",
      [](const std::string& part, const py::dict& link) {
        check_part(part);
        auto chosen = link_of(link);
        py::gil_scoped_release release;
        return !select(part, chosen).empty();
      },
      py::arg("part"), py::arg("link"),
      "Whether a process of `part` (\"browser\" or \"host\") of the link runs. `link`: key, "
      "image_name, user_data, started_pid, host_image, browser_images (docs/web.md).");

  m.def(
      "end_link_processes",
      [](const std::string& part, const py::dict& link, double grace_ms, double wait_ms) {
        check_part(part);
        auto chosen = link_of(link);
        auto check = python_interrupt_check();
        py::gil_scoped_release release;
        const auto set = select(part, chosen);
        // An empty set is true at once, with nothing asked or waited for. Otherwise Python's
        // milliseconds become the engine's seconds: a grace_ms of 1500 is passed as 1.5.
        return set.empty() || system::end_processes(set, grace_ms / 1000.0, wait_ms / 1000.0, check);
      },
      py::arg("part"), py::arg("link"), py::arg("grace_ms"), py::arg("wait_ms"),
      "Ends the processes of `part` of the link: asked first, killed after `grace_ms`, then "
      "waited for up to `wait_ms`. True when none is left.");
}

}  // namespace qv::bindings
