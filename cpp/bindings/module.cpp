/*
 * Builds the `_native` extension module: its init function runs once on import, creates one
 * submodule per subject and hands each to the register functions that fill it. Errors are
 * registered on the top module before any submodule exists. The register functions are defined
 * elsewhere and share only the module object they are given.
 */
#include "bindings/bindings.hpp"

// The name has to match the extension's file name, because Python looks for an init function
// derived from it.
PYBIND11_MODULE(_native, m) {
  m.doc() = "qvworker engine";
  qv::bindings::register_errors(m);
  auto desktop = m.def_submodule("desktop", "desktop elements, windows and the lookup grammars");
  // Three functions fill this one submodule, so their names share one space: a repeated name would
  // add an overload and not replace the first.
  qv::bindings::register_desktop(desktop);
  qv::bindings::register_desktop_windows(desktop);
  qv::bindings::register_selectors(desktop);
  auto system = m.def_submodule("system", "processes and the single-instance record");
  qv::bindings::register_system(system);
  qv::bindings::register_programs(system);
  auto files = m.def_submodule("files", "log files, files and folders, paths, texts and archives");
  qv::bindings::register_files(files);
  qv::bindings::register_file_commands(files);
  auto input = m.def_submodule("input", "mouse and keyboard: real input and message mode");
  qv::bindings::register_input(input);
  auto secrets = m.def_submodule("secrets", "stored credentials");
  qv::bindings::register_credentials(secrets);
  auto net = m.def_submodule("net", "network time, HTTP and mail");
  qv::bindings::register_network_time(net);
  qv::bindings::register_http(net);
  qv::bindings::register_mail(net);
  auto web = m.def_submodule("web", "the browser link");
  qv::bindings::register_web(web);
  qv::bindings::register_browser_processes(web);
  auto sheet = m.def_submodule("sheet", "headless spreadsheet application and workbooks");
  qv::bindings::register_sheet(sheet);
  auto clipboard = m.def_submodule("clipboard", "text, pictures and file lists on the clipboard");
  qv::bindings::register_clipboard(clipboard);
  auto colour = m.def_submodule("colour", "colour texts, colour searches and screenshots");
  qv::bindings::register_colour(colour);
  auto image = m.def_submodule("image", "screen and window captures, templates and matching");
  qv::bindings::register_image(image);
}
