// Log files.
#include "bindings/bindings.hpp"
#include "bindings/fs_text.hpp"
#include "files/log_rotation.hpp"

namespace qv::bindings {

void register_files(py::module_& m) {
  m.def(
      "rotate_log",
      [](py::handle path, std::uintmax_t limit, const std::string& stamp) {
        std::string file = fs_encode(path);
        py::gil_scoped_release release;
        return files::rotate_log(file, limit, stamp);
      },
      py::arg("path"), py::arg("limit"), py::arg("stamp"),
      "Renames a log larger than `limit` bytes to `path.stamp` (never replacing a "
      "file) and starts an empty one; answers whether it rotated.");

  m.def(
      "append_line",
      [](py::handle path, const std::string& line) {
        // Keeps the GIL: the lookup watchdog writes from a daemon thread, which
        // interpreter shutdown would stop inside the call if it gave the GIL up.
        files::append_line(fs_encode(path), line);
      },
      py::arg("path"), py::arg("line"), "Appends `line` and a line end in one write.");
}

}  // namespace qv::bindings
