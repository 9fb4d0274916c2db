#include "bindings/bindings.hpp"

PYBIND11_MODULE(_native, m) {
  m.doc() = "qvworker engine";
  qv::bindings::register_errors(m);
  auto desktop = m.def_submodule("desktop", "desktop elements, windows and capture");
  qv::bindings::register_desktop(desktop);
  qv::bindings::register_desktop_windows(desktop);
  qv::bindings::register_selectors(desktop);
  auto system = m.def_submodule("system", "processes and the single-instance record");
  qv::bindings::register_system(system);
  auto files = m.def_submodule("files", "log files");
  qv::bindings::register_files(files);
}
